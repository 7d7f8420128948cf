// The stand in its scheme's drawing over a real database and the program's own CAD driver:
// the stand inserted at a point, its block built from the template with the outline, the
// attributes, the text and the hatch; the scheme copy stored when the stand is saved, with
// its backup and history note; nothing stored when the editor is cancelled or a step fails.
// The stored drawing is read back by python3-ezdxf.
#include "DirectoryFixture.h"
#include "StandListWindow.h"

#include "cad/automation/ListStandForm.h"
#include "cad/automation/Registration.h"
#include "cad/automation/StandForm.h"
#include "cad/automation/CadWindow.h"
#include "core/session/ModalRun.h"
#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/templates/TemplateFill.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

// The template drawing: one attribute definition the stand's attribute row fills.
const char kTemplateDrawing[] = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
doc.modelspace().add_attdef('NOMER', (100, 100), dxfattribs={'height': 200, 'layer': 'АТРИБУТИ'})
doc.saveas(sys.argv[1])
)PY";

// A closed 100000 by 60000 outline and nothing else. It holds no INSERT, so a block reference read
// back from the stored scheme must have come from the form, and tests can check the exact number
// of references.
const char kSchemeDrawing[] = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
doc.modelspace().add_lwpolyline([(0, 0), (100000, 0), (100000, 60000), (0, 60000)], close=True)
doc.saveas(sys.argv[1])
)PY";

// Every INSERT of the model space with its layer, scale, point, rotation and attributes, and
// what each block it names holds.
const char kInserts[] = R"PY(
import json
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace().query('INSERT'):
    blk = doc.blocks.get(e.dxf.name)
    closed = [p for p in blk.query('LWPOLYLINE') if p.closed]
    out.append({'name': e.dxf.name, 'layer': e.dxf.layer, 'scale': [e.dxf.xscale, e.dxf.yscale, e.dxf.zscale],
                'x': e.dxf.insert.x, 'y': e.dxf.insert.y, 'rotation': e.dxf.rotation,
                'attribs': {a.dxf.tag: a.dxf.text for a in e.attribs},
                'attribAt': {a.dxf.tag: [a.dxf.insert.x, a.dxf.insert.y, a.dxf.rotation] for a in e.attribs},
                'outline': [list(map(round, v[:2])) for v in closed[0].get_points()] if closed else [],
                'mtexts': [m.text for m in blk.query('MTEXT')], 'hatches': len(blk.query('HATCH'))})
print(json.dumps(out))
)PY";

// Every test starts from the same rows: template 31 with its attribute row 3101, scheme 41, and
// types 901 and 902 for the new stand. The tests name these keys directly in their SQL, so
// changing a key here means changing it there too. Hatches are not seeded; a test that needs one
// calls addHatch.
class StandSchemeTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the inserts, the settings and the write queries below all
        // work through members it provides.
        DirectoryTest::SetUp();
        cad::RegisterCadAutomation();
        // The hook is set through a static function of TD2, so it is not tied to the life of this
        // fixture object. TearDown puts an empty one back to keep it from reaching tests that run
        // later in the same process.
        TD2::SetTemplateFieldText([](const db::Query& dataSet, const QString& column, int maxLength,
                                     const QString& lineBreak, const QString& tabText, int digits, QString& text) {
            reports::FieldToTemplateText(dataSet, column, maxLength, lineBreak, tabText, digits, text);
        });
        // This name picks the CAD driver. With a name the system does not know the insertion is
        // refused before its first step, which UnknownCadProgramStopsBeforeAnyStep checks by
        // overwriting this value.
        settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
        // Each pass adds a type row and then stores its key, as text, under the setting that names
        // the initial type or state. The category must fit the setting: 901 is a StandType for the
        // initial type, 902 a StandState for the initial state.
        for (const auto& [key, category, setting] : {std::tuple{901, "StandType", "Стенд: початковий тип"},
                                                     std::tuple{902, "StandState", "Стенд: початковий стан"}}) {
            insert(QStringLiteral("TYPES"),
                   {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"),
                    QStringLiteral("TP_PERIOD_ID")},
                   {key, QLatin1String(category), QStringLiteral("Звичайний"), 1});
            settings.setValue(QString::fromUtf8(setting), QString::number(key));
        }
        // The file stays in the temporary folder under this name for the whole test.
        // DrawingThatDoesNotOpenIsToldAndTheLogComesForward reads it again to restore the template
        // row it has spoilt.
        const QString templateFile = dir.filePath(QStringLiteral("template.dxf"));
        testsupport::RunEzdxf(QString::fromUtf8(kTemplateDrawing), templateFile);
        // The numbers here decide the geometry the tests expect. The snap of 500 turns a contour
        // of 10 cells into 5000 units, and the template scale of 1000 against the scheme's 100
        // gives an insertion scale of 100 / 1000 = 0.1, so the stand measures 500 units in the
        // scheme. Flags are stored as -1 for yes, and the prefix A- begins the block names.
        insert(QStringLiteral("STAND_TEMPLATE"),
               {QStringLiteral("ST_KEY_ID"), QStringLiteral("ST_SNAME"), QStringLiteral("ST_MASTER_TABLE"),
                QStringLiteral("ST_MASTER_ID"), QStringLiteral("ST_SCALE_VALUE"), QStringLiteral("ST_SNAP_VALUE"),
                QStringLiteral("ST_RECT_ADD"), QStringLiteral("ST_HATCH_ADD"), QStringLiteral("ST_PREFIX"),
                QStringLiteral("ST_FILENAME"), QStringLiteral("ST_FILE"), QStringLiteral("ST_LAYER"),
                QStringLiteral("ST_RECT_LAYER"), QStringLiteral("ST_MTEXT_ADD"), QStringLiteral("ST_MTEXT_VALUE"),
                QStringLiteral("ST_MTEXT_LAYER"), QStringLiteral("ST_MTEXT_ROW_HEIGHT"), QStringLiteral("ST_HATCH_LAYER")},
               {31, QStringLiteral("Стандарт"), QStringLiteral("PERIOD"), 1, 1000, 500, -1, -1, QStringLiteral("A-"),
                QStringLiteral("..\\шаблони\\template.dxf"), readAll(templateFile), QStringLiteral("СТЕНДИ"),
                QStringLiteral("КОНТУР"), -1, QStringLiteral("Стенд _СтендНомер_"), QStringLiteral("ТЕКСТ"), 1.0,
                QStringLiteral("ШТРИХ")});
        // The tag has to equal the tag of the attribute definition in the template drawing, NOMER,
        // or the value has nothing to fill. The marker in the value is replaced by the stand's
        // number: with SC_NUMBER С-7 the attribute reads № С-7.
        insert(QStringLiteral("STAND_ATT"),
               {QStringLiteral("SA_KEY_ID"), QStringLiteral("SA_MASTER_TABLE"), QStringLiteral("SA_MASTER_ID"),
                QStringLiteral("SA_TAG"), QStringLiteral("SA_VALUE")},
               {3101, QStringLiteral("STAND_TEMPLATE"), 31, QStringLiteral("NOMER"), QStringLiteral("№ _СтендНомер_")});
        const QString schemeFile = dir.filePath(QStringLiteral("scheme.dxf"));
        testsupport::RunEzdxf(QString::fromUtf8(kSchemeDrawing), schemeFile);
        // The exact bytes are kept, so a test can show that the stored scheme was left alone by
        // comparing the whole file instead of its parsed content.
        m_scheme = readAll(schemeFile);
        // The scheme starts unlocked and with history switched on. Its file name matters as well:
        // the working copy takes it as it is, and the backup takes the same base name with the
        // ending bak.
        insert(QStringLiteral("STAND_LAYOUT"),
               {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"),
                QStringLiteral("SL_MASTER_ID"), QStringLiteral("SL_LOCKED"), QStringLiteral("SL_SCALE_VALUE"),
                QStringLiteral("SL_FILENAME"), QStringLiteral("SL_FILE"), QStringLiteral("SL_HISTORY")},
               {41, QStringLiteral("Зал А"), QStringLiteral("PERIOD"), 1, 0, 100, QStringLiteral("Зал А.dxf"), m_scheme, -1});
        // The next number drawn from the generator is 42, so the first block of a test is named
        // A-42 and the second A-43. The expected block names and history notes throughout the
        // tests depend on this start value.
        td1->RunWrite([&] {
            auto w = td1->NewWriteQuery();
            w->setSql(QStringLiteral("SET GENERATOR STAND_CODE_IN_GEN TO 41"));
            w->exec();
        });
        // Each test its own working folder content.
        QDir(core::GetSpecialFolder(core::sfProgramTemp)).removeRecursively();
    }
    void TearDown() override
    {
        // The hook is emptied while the base fixture is still whole, the reverse of the order in
        // SetUp.
        TD2::SetTemplateFieldText({});
        DirectoryTest::TearDown();
    }
    // A file that does not open is reported with EXPECT and not ASSERT, since ASSERT returns
    // without a value and cannot be used in a function that returns one. The test is then marked
    // as failed and carries on with an empty array.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // The pattern serves both as the display name of the row and as the pattern to draw. A known
    // name such as ANSI31 gives a hatch; a name the driver does not know makes the whole insertion
    // fail, which one test uses on purpose.
    void addHatch(int key, const QString& pattern)
    {
        insert(QStringLiteral("STAND_HATCH"),
               {QStringLiteral("HCH_KEY_ID"), QStringLiteral("HCH_SNAME"), QStringLiteral("HCH_MASTER_TABLE"),
                QStringLiteral("HCH_MASTER_ID"), QStringLiteral("HCH_PATTERN_TYPE"), QStringLiteral("HCH_PATTERN_NAME"),
                QStringLiteral("HCH_PATTERN_SCALE"), QStringLiteral("HCH_PATTERN_SPACE"), QStringLiteral("HCH_PATTERN_ANGLE")},
               {key, pattern, QStringLiteral("PERIOD"), 1, 1, pattern, 1.0, 1.0, 0.0});
    }
    // A new stand of the template and scheme, its outline a 10 × 10-cell square (5000 units).
    std::unique_ptr<cad::TStandForm> newStand(int hatch)
    {
        auto form = std::make_unique<cad::TStandForm>();
        // Key 0 stands for a stand that has no row yet, and InitNewStand then fills the fresh
        // record. The open helper passes a real key and leaves out that call.
        form->OpenStand(nullptr, 0, settings);
        form->InitNewStand();
        form->show();
        // The numbers are x and y pairs in cells, with the first corner repeated at the end to
        // close the outline. Rows count downwards while the drawing's y goes up: cell (0, 10)
        // becomes (0, 0), (10, 10) becomes (5000, 0) and (10, 0) becomes (5000, 5000), which is
        // the order the stored block shows.
        form->ApplyContour({0, 10, 10, 10, 10, 0, 0, 0, 0, 10});
        // A key of 0 means no hatch is chosen, and the column is then left as InitNewStand set it.
        if (hatch) form->Record()->setValue(QStringLiteral("SC_HATCH_ID"), hatch);
        // This number ends up in the NOMER attribute and in the multiline label, so the expected
        // texts in the tests repeat it.
        form->Record()->setValue(QStringLiteral("SC_NUMBER"), QStringLiteral("С-7"));
        return form;
    }
    // Reads the column from the database and not from the form, so it shows what has really been
    // saved. Before SaveStand it must still give the bytes the fixture put in.
    QByteArray storedScheme()
    {
        return value(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=41")).toByteArray();
    }
    // Takes the stored scheme through a file to ezdxf and back as JSON, one object for each INSERT
    // in the model space. With an empty keepAs the drawing is not kept among the test output.
    QJsonArray storedInserts(const QString& keepAs)
    {
        const QString file = dir.filePath(QStringLiteral("stored.dxf"));
        QFile f(file);
        // Truncating matters because a test may call this more than once with the same file name,
        // and a shorter drawing must not keep the tail of a longer one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(storedScheme());
        // Closed before the script starts, since buffered bytes would otherwise be absent from the
        // file it reads.
        f.close();
        if (!keepAs.isEmpty()) testsupport::KeepTestOutput(file, keepAs);
        return QJsonDocument::fromJson(testsupport::RunEzdxf(QString::fromUtf8(kInserts), file).toUtf8()).array();
    }
    // A stand inserted at (20000, 30000) and saved; its key.
    int placedStand()
    {
        auto form = newStand(0);
        EXPECT_TRUE(form->InsertStandIntoScheme({20000.0, 30000.0, 0.0}));
        EXPECT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
        const int key = form->Key();
        // The form goes before its working folder is removed. The next form then has to take the
        // scheme from the database, and not from a copy left by this one.
        form.reset();
        QDir(core::GetSpecialFolder(core::sfProgramTemp)).removeRecursively();
        // Messages from the preparation are dropped, because tests compare the whole list of texts
        // with the questions of their own operation.
        messages->clear();
        return key;
    }
    std::unique_ptr<cad::TStandForm> open(int key)
    {
        auto form = std::make_unique<cad::TStandForm>();
        form->OpenStand(nullptr, key, settings);
        form->show();
        return form;
    }
    // The column name is joined into the statement because SQL parameters can stand for values but
    // not for identifiers. The key is passed as a parameter.
    QVariant standColumn(int key, const char* column)
    {
        return value(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM STAND WHERE SC_KEY_ID=:P1"),
                     {key});
    }
    testsupport::TempDir dir;
    // The scheme drawing as it was first stored. It is the reference for tests that expect no
    // change and for the backup, and the source for restoring the row between cases.
    QByteArray m_scheme;
};

// A template's text typed on two lines (LF as its text box gives it) labels the stand in the
// scheme with one multiline text of two lines, in a file ezdxf reads.
TEST_F(StandSchemeTest, ATemplateTextOfTwoLinesLabelsTheStandOnTwoLines)
{
    // The template row is changed before the form is created, so the new text is in place whenever
    // the form reads the row.
    td1->RunWrite([&] {
        auto w = td1->NewWriteQuery();
        w->setSql(QStringLiteral("UPDATE STAND_TEMPLATE SET ST_MTEXT_VALUE=:V WHERE ST_KEY_ID=31"));
        w->setParam(QStringLiteral("V"), QStringLiteral("Стенд _СтендНомер_\nКаса / Гардероб"));
        w->exec();
    });
    addHatch(51, QStringLiteral("ANSI31"));
    auto form = newStand(51);
    ASSERT_TRUE(form->InsertStandIntoScheme({20000.0, 30000.0, 0.0})) << form->LogMemo()->toPlainText().toStdString();
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    const QJsonArray inserts = storedInserts(QStringLiteral("stand-scheme/two-line-label.dxf"));
    ASSERT_EQ(inserts.size(), 1);
    // In the raw text of an MTEXT a new paragraph is written as a backslash and P, so the line
    // feed of the template has to become that code. The slash between the two words is ordinary
    // text and must come through unchanged.
    EXPECT_EQ(inserts[0].toObject()[u"mtexts"].toArray(), QJsonArray{QStringLiteral("Стенд С-7\\PКаса / Гардероб")});
}

TEST_F(StandSchemeTest, InsertedStandIsStoredInTheSchemeWhenTheStandIsSaved)
{
    addHatch(51, QStringLiteral("ANSI31"));
    auto form = newStand(51);
    ASSERT_TRUE(form->InsertStandIntoScheme({20000.0, 30000.0, 0.0})) << form->LogMemo()->toPlainText().toStdString();
    data::MemDataSet* r = form->Record();
    // The template's prefix A- followed by the next generator value, 41 + 1 = 42.
    EXPECT_EQ(r->asString(QStringLiteral("SC_BLOCK_NAME")), QStringLiteral("A-42"));
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_ACTIVE")), -1);
    EXPECT_FALSE(r->asString(QStringLiteral("SC_BLOCKREF_HANDLE")).isEmpty());
    EXPECT_DOUBLE_EQ(r->asFloat(QStringLiteral("SC_BLOCKREF_X")), 20000.0);
    EXPECT_DOUBLE_EQ(r->asFloat(QStringLiteral("SC_BLOCKREF_Y")), 30000.0);
    // The insertion leaves two files in the working folder: the stand's block, named after the
    // block, and the changed copy of the scheme, named after the scheme's file. PreparedScheme
    // gives the path of the second, which SaveStand later stores.
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("A-42.dxf"))));
    EXPECT_EQ(form->PreparedScheme(), QDir(folder).filePath(QStringLiteral("Зал А.dxf")));
    // The sign at the start tells the operation: plus for an insertion, minus for a deletion and >
    // for a find. After it come the template's name and the block name.
    EXPECT_EQ(form->SchemeNote(), QStringLiteral("+ : Стандарт (A-42)"));
    // An operation closes its log with a line ending in a colon and a dash whether it succeeded or
    // failed, so that line alone proves no success. Lines with an exclamation mark carry the
    // complaints.
    const QStringList log = form->LogMemo()->toPlainText().split(u'\n');
    EXPECT_TRUE(log.last().endsWith(QStringLiteral(": -"))) << log.join(u'\n').toStdString();
    // Exactly one line may report the writing of the scheme: one insertion saves its working copy
    // once.
    EXPECT_TRUE(log.filter(QStringLiteral("запис схеми \"") + form->PreparedScheme() + u'"').size() == 1)
        << log.join(u'\n').toStdString();
    // The scheme had no stands' layer yet: the insertion made it, and the driver had nothing
    // to complain of.
    EXPECT_TRUE(log.filter(QStringLiteral(": ! ")).isEmpty()) << log.join(u'\n').toStdString();
    // Nothing stored before the stand is saved.
    EXPECT_EQ(storedScheme(), m_scheme);

    // Up to here the changes live in the record and the working folder. This call writes the
    // stand's row, the scheme's drawing, the backup and the history note.
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    const QJsonArray inserts = storedInserts(QStringLiteral("stand-scheme/inserted-stand.dxf"));
    ASSERT_EQ(inserts.size(), 1) << QJsonDocument(inserts).toJson().toStdString();
    const QJsonObject stand = inserts[0].toObject();
    EXPECT_EQ(stand[u"name"].toString(), QStringLiteral("A-42"));
    EXPECT_EQ(stand[u"layer"].toString(), QStringLiteral("СТЕНДИ"));
    // Scheme scale 100 divided by template scale 1000 gives 0.1, and the same factor applies on
    // all three axes.
    for (const QJsonValue s : stand[u"scale"].toArray()) EXPECT_DOUBLE_EQ(s.toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(stand[u"x"].toDouble(), 20000.0);
    EXPECT_EQ(stand[u"attribs"].toObject()[u"NOMER"].toString(), QStringLiteral("№ С-7"));
    // The block keeps the template's own units, so the outline is 5000 wide here, and the
    // reduction to 500 comes from the scale of the INSERT. The fifth point repeats the first, as
    // in the contour handed to ApplyContour.
    EXPECT_EQ(QJsonDocument(stand[u"outline"].toArray()).toJson(QJsonDocument::Compact),
              QByteArray("[[0,0],[5000,0],[5000,5000],[0,5000],[0,0]]"));
    EXPECT_EQ(stand[u"mtexts"].toArray(), QJsonArray{QStringLiteral("Стенд С-7")});
    EXPECT_EQ(stand[u"hatches"].toInt(), 1);
    // The drawing stored before is kept as the backup among the scheme's files, with the note.
    EXPECT_EQ(value(QStringLiteral("SELECT TF_NOTES FROM TBL_FILES WHERE TF_MASTER_TABLE='STAND_LAYOUT' AND "
                                   "TF_MASTER_ID=41"))
                  .toString(),
              QStringLiteral("+ : Стандарт (A-42)"));
    // The backup in the working folder must hold the drawing as it was before the save, byte for
    // byte.
    EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("Зал А.bak"))), m_scheme);
    const int key = form->Key();
    EXPECT_EQ(value(QStringLiteral("SELECT SC_BLOCK_NAME FROM STAND WHERE SC_KEY_ID=:P1"), {key}).toString(),
              QStringLiteral("A-42"));
}

// Both insertions go through one form without a save between them, so the second one works on the
// prepared copy and not on the stored scheme. The record and the note describe the latest block,
// while the copy holds both.
TEST_F(StandSchemeTest, TwoInsertionsShareTheCopyAndCancellingStoresNothing)
{
    auto form = newStand(0);
    ASSERT_TRUE(form->InsertStandIntoScheme({0.0, 0.0, 0.0}));
    ASSERT_TRUE(form->InsertStandIntoScheme({10000.0, 0.0, 0.0}));
    EXPECT_EQ(form->Record()->asString(QStringLiteral("SC_BLOCK_NAME")), QStringLiteral("A-43"));
    EXPECT_EQ(form->SchemeNote(), QStringLiteral("+ : Стандарт (A-43)"));
    // The second insertion opened what the first had saved.
    const QString copy = dir.filePath(QStringLiteral("copy.dxf"));
    // The script reads a duplicate, which leaves the form's prepared file untouched. QFile::copy
    // does not overwrite, so the target name must be free; the temporary folder has no such file
    // in this test.
    QFile::copy(form->PreparedScheme(), copy);
    const QString names = testsupport::RunEzdxf(
        QStringLiteral("doc = ezdxf.readfile(sys.argv[1])\nprint(','.join(sorted(e.dxf.name for e in "
                       "doc.modelspace().query('INSERT'))))\n"),
        copy);
    EXPECT_EQ(names.trimmed(), QStringLiteral("A-42,A-43"));
    // Cancelling has to leave no trace in the database: the scheme keeps its first bytes and no
    // stand row exists, although two blocks were placed in the working copy.
    form->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    form.reset();
    EXPECT_EQ(storedScheme(), m_scheme);
    EXPECT_EQ(count(QStringLiteral("STAND")), 0);
}

TEST_F(StandSchemeTest, HatchThatFailsLeavesTheStandAndTheSchemeAsTheyWere)
{
    // The pattern name is one the driver cannot draw, so the insertion fails partway, after the
    // stand has been given its contour.
    addHatch(52, QStringLiteral("НЕМАЄ_ТАКОГО"));
    auto form = newStand(52);
    EXPECT_FALSE(form->InsertStandIntoScheme({0.0, 0.0, 0.0}));
    // The row must look as if the insertion had not been tried: not active, with no block name and
    // no handle. A name left behind would point to a block the scheme does not contain.
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_ACTIVE")), 0);
    EXPECT_TRUE(r->asString(QStringLiteral("SC_BLOCK_NAME")).isEmpty());
    EXPECT_TRUE(r->asString(QStringLiteral("SC_BLOCKREF_HANDLE")).isEmpty());
    // With no prepared copy the save below has no scheme to write. The stand itself can still be
    // saved, and the stored drawing stays the same.
    EXPECT_TRUE(form->PreparedScheme().isEmpty());
    const QStringList log = form->LogMemo()->toPlainText().split(u'\n');
    EXPECT_FALSE(log.filter(QStringLiteral(": ! ")).isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.last().endsWith(QStringLiteral(": -")));
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(storedScheme(), m_scheme);
}

TEST_F(StandSchemeTest, DeletedStandLeavesTheStoredScheme)
{
    const int key = placedStand();
    // A second scheme is needed as a target for the attempt to move the stand. It has no drawing,
    // because the move is refused before one would be used.
    insert(QStringLiteral("STAND_LAYOUT"),
           {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"),
            QStringLiteral("SL_MASTER_ID"), QStringLiteral("SL_LOCKED"), QStringLiteral("SL_SCALE_VALUE")},
           {42, QStringLiteral("Зал Б"), QStringLiteral("PERIOD"), 1, 0, 100});
    auto form = open(key);
    QAction* del = form->Action("DeleteStandAction");
    ASSERT_TRUE(del->isEnabled());
    // Insertion and deletion exclude each other: a stand already in the scheme can be deleted but
    // not inserted again.
    EXPECT_FALSE(form->Action("InsertStandAction")->isEnabled());
    // The reply is set before the action is triggered, because the question is asked and answered
    // while trigger() is still running.
    messages->answer(core::mrYes);
    del->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Підтвердіть стирання стенду зі схеми Зал А")});
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_ACTIVE")), 0);
    // The columns that tie the stand to its place in the drawing must become null, not merely zero
    // or empty. A coordinate of 0 would be a valid point.
    for (const char* column : {"SC_BLOCK_NAME", "SC_BLOCKREF_HANDLE", "SC_SNAME", "SC_BLOCKREF_X"})
        EXPECT_TRUE(r->isNull(QLatin1String(column))) << column;
    // The note still names block A-42 although the record has already lost that name, so it must
    // be built from the values the stand had before the deletion.
    EXPECT_EQ(form->SchemeNote(), QStringLiteral("- : Стандарт (A-42)"));
    EXPECT_FALSE(del->isEnabled());
    // Until saved, the stand stays with the scheme whose copy it was taken out of.
    messages->clear();
    r->setValue(QStringLiteral("SC_LAYOUT_ID"), 42);
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_LAYOUT_ID")), 41);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Спочатку запишіть стенд: зміни схеми ще не збережено.")});
    // The refused scheme must not stay locked. A lock taken for the attempted change and left
    // behind would show here as a value other than 0.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=42")).toInt(), 0);
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    EXPECT_TRUE(storedInserts(QStringLiteral("stand-scheme/deleted-stand.dxf")).isEmpty());
    EXPECT_EQ(standColumn(key, "SC_ACTIVE").toInt(), 0);
}

// The scheme's block reference is gone (another handle): the deletion asks and, with "Yes",
// still takes the stand out of the scheme; the find names it and takes the coordinates by
// the block name.
TEST_F(StandSchemeTest, StandWhoseHandleIsGoneIsDeletedOnYesAndFoundByItsBlockName)
{
    const int key = placedStand();
    const QString handle = standColumn(key, "SC_BLOCKREF_HANDLE").toString();
    {
        // The find is run in a form of its own that is destroyed without saving. The database
        // keeps the right handle, and the deletion below starts again from the stored row.
        auto form = open(key);
        form->Record()->edit();
        // A handle that no entity in the scheme carries, together with a wrong x, makes both
        // corrections visible: after the find the handle is the real one again and x is back at
        // 20000.
        form->Record()->setValue(QStringLiteral("SC_BLOCKREF_HANDLE"), QStringLiteral("FFFFF"));
        form->Record()->setValue(QStringLiteral("SC_BLOCKREF_X"), 1.0);
        messages->answer(core::mrOk);
        form->Action("FindStandAction")->trigger();
        EXPECT_TRUE(messages->texts().contains(QStringLiteral("Екземпляр стенду \"FFFFF\"у схемі \"Зал А\" не знайдено.")))
            << messages->texts().join(u'\n').toStdString();
        data::MemDataSet* r = form->Record();
        EXPECT_EQ(r->asString(QStringLiteral("SC_BLOCKREF_HANDLE")), handle);
        EXPECT_DOUBLE_EQ(r->asFloat(QStringLiteral("SC_BLOCKREF_X")), 20000.0);
        EXPECT_EQ(form->SchemeNote(), QStringLiteral("> : Стандарт (A-42)"));
        EXPECT_TRUE(form->LogMemo()->toPlainText().endsWith(QStringLiteral(": -")));
    }
    messages->clear();
    auto form = open(key);
    form->Record()->edit();
    form->Record()->setValue(QStringLiteral("SC_BLOCKREF_HANDLE"), QStringLiteral("FFFFF"));
    // The same reply serves both questions, the confirmation of the deletion and the later one
    // about opening the scheme after the handle was not found.
    messages->answer(core::mrYes);
    form->Action("DeleteStandAction")->trigger();
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("Помилка при стиранні стенду. Відкрити схему?")));
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_ACTIVE")), 0);
    for (const char* column : {"SC_BLOCK_NAME", "SC_BLOCKREF_HANDLE", "SC_SNAME", "SC_BLOCKREF_X", "SC_BLOCKREF_Y",
                               "SC_BLOCKREF_ROTATION"})
        EXPECT_TRUE(r->isNull(QLatin1String(column))) << column;
}

TEST_F(StandSchemeTest, CoordinatesAreRefreshedByTheBlockName)
{
    const int key = placedStand();
    auto form = open(key);
    QAction* refresh = form->Action("GetRefIdFromStandAction");
    form->Record()->edit();
    // With the handle empty the block name is the one link left to the drawing. The y of 5 is a
    // deliberately wrong value that a successful refresh must replace with 30000.
    form->Record()->setValue(QStringLiteral("SC_BLOCKREF_HANDLE"), QString());
    form->Record()->setValue(QStringLiteral("SC_BLOCKREF_Y"), 5.0);
    ASSERT_TRUE(refresh->isEnabled());
    refresh->trigger();
    data::MemDataSet* r = form->Record();
    // The expected handle comes from the database, since the edits above were not saved and the
    // row there still holds the one from the insertion.
    EXPECT_EQ(r->asString(QStringLiteral("SC_BLOCKREF_HANDLE")), standColumn(key, "SC_BLOCKREF_HANDLE").toString());
    EXPECT_DOUBLE_EQ(r->asFloat(QStringLiteral("SC_BLOCKREF_Y")), 30000.0);
    // The refresh leaves the prepared copy and the note alone.
    EXPECT_TRUE(form->SchemeNote().isEmpty());
    // A block the scheme does not hold: the row stays, the log says why.
    r->setValue(QStringLiteral("SC_BLOCK_NAME"), QStringLiteral("A-99"));
    // A failed search must not write half a result, so y keeps the value of the earlier successful
    // refresh. The log has to name the block that was looked for.
    EXPECT_FALSE(form->UpdateCoordinates(nullptr));
    EXPECT_DOUBLE_EQ(r->asFloat(QStringLiteral("SC_BLOCKREF_Y")), 30000.0);
    EXPECT_TRUE(form->LogMemo()->toPlainText().contains(QStringLiteral("\"A-99\"")));
}

// Turned by hand in the scheme, the stand is replaced by a new block at the same point and
// with no turn.
TEST_F(StandSchemeTest, ReplacedStandTakesTheOldPointWithoutTheTurn)
{
    // The preparation turns the reference in the stored drawing itself, behind the form's back.
    // The stand's row therefore still says it has no turn, as after an edit in another program.
    const int key = placedStand();
    const QString file = dir.filePath(QStringLiteral("turned.dxf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(storedScheme());
    }
    // Rotation in the drawing file is in degrees, while SC_BLOCKREF_ROTATION holds radians. The
    // script rewrites the file in place and the row is then updated from it.
    testsupport::RunEzdxf(QStringLiteral("doc = ezdxf.readfile(sys.argv[1])\n"
                                         "for e in doc.modelspace().query('INSERT'): e.dxf.rotation = 30\n"
                                         "doc.saveas(sys.argv[1])\n"),
                          file);
    td1->RunWrite([&] {
        auto w = td1->NewWriteQuery();
        w->setSql(QStringLiteral("UPDATE STAND_LAYOUT SET SL_FILE=:F WHERE SL_KEY_ID=41"));
        w->setParamBlob(QStringLiteral("F"), readAll(file));
        w->exec();
    });
    // Checks the preparation: without the turn of 30 in the stored scheme the zero expected at the
    // end would prove nothing.
    ASSERT_DOUBLE_EQ(storedInserts(QString())[0].toObject()[u"rotation"].toDouble(), 30.0);
    auto form = open(key);
    messages->answer(core::mrYes);
    QAction* replace = form->Action("ReplaceStandAction");
    ASSERT_TRUE(replace->isEnabled());
    replace->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Підтвердіть заміну стенду зі схеми Зал А")});
    data::MemDataSet* r = form->Record();
    // The replacement draws a new number instead of reusing the old block, so A-42 gives way to
    // A-43. The stored scheme must then contain one reference and not two.
    EXPECT_EQ(r->asString(QStringLiteral("SC_BLOCK_NAME")), QStringLiteral("A-43"));
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_ACTIVE")), -1);
    EXPECT_DOUBLE_EQ(r->asFloat(QStringLiteral("SC_BLOCKREF_ROTATION")), 0.0);
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    const QJsonArray inserts = storedInserts(QStringLiteral("stand-scheme/replaced-stand.dxf"));
    ASSERT_EQ(inserts.size(), 1);
    const QJsonObject stand = inserts[0].toObject();
    EXPECT_EQ(stand[u"name"].toString(), QStringLiteral("A-43"));
    EXPECT_DOUBLE_EQ(stand[u"x"].toDouble(), 20000.0);
    EXPECT_DOUBLE_EQ(stand[u"y"].toDouble(), 30000.0);
    EXPECT_DOUBLE_EQ(stand[u"rotation"].toDouble(), 0.0);
}

// Mouse work in the CAD window's view, as the user does it.
void mouse(QWidget* view, QEvent::Type type, const QPointF& at, Qt::MouseButton button)
{
    // Follows Qt's rules for mouse events: on a release the button is no longer among those held,
    // and a move names no button of its own but lists the one held down. A view that checks
    // buttons() during a drag relies on this.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    // sendEvent delivers at once and returns after the view has handled the event, so the next
    // step sees its effect and no event loop has to run in between.
    QApplication::sendEvent(view, &e);
}
void drag(QWidget* view, const QPointF& from, const QPointF& to, Qt::MouseButton button = Qt::LeftButton)
{
    // The movement is split into a halfway point and the end, so the view sees a drag in progress
    // and not a single jump. The release comes at the same place as the last move.
    mouse(view, QEvent::MouseButtonPress, from, button);
    mouse(view, QEvent::MouseMove, (from + to) / 2, button);
    mouse(view, QEvent::MouseMove, to, button);
    mouse(view, QEvent::MouseButtonRelease, to, button);
}
void click(QWidget* view, const QPointF& at)
{
    // The move comes first, so that the view knows the cursor's position before the button goes
    // down.
    mouse(view, QEvent::MouseMove, at, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}
void keepShot(QWidget* window, const QTemporaryDir& dir, const QString& name)
{
    // The picture is first written to a fixed name in the temporary folder, where a later shot
    // replaces it. The copy kept as test output carries the name given by the caller.
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    window->grab().save(png);
    testsupport::KeepTestOutput(png, QStringLiteral("stand-scheme/") + name);
}

// The questions of the test: each is recorded, and the work for it done in the CAD window
// before the answer.
class WindowAnswers {
public:
    using Work = std::function<int(cad::TCadWindow*)>;
    // Replaces the program's answerer for as long as this object lives and remembers the earlier
    // one. The callback holds a pointer to this object, so the object has to outlive the operation
    // that asks.
    WindowAnswers() : m_previous(core::messageAnswerer())
    {
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            texts << r.text;
            // Questions with no work registered are recorded and answered with Yes, so a test
            // lists only those for which it has something to do in the window. The recorded texts
            // let it check afterwards that a question was really asked.
            const auto it = m_work.find(r.text);
            if (it == m_work.end()) return int(core::mrYes);
            cad::TCadWindow* window = cad::TCadWindow::Shown();
            EXPECT_TRUE(window && window->isVisible()) << r.text.toStdString();
            // The work cannot run without a window. Cancel ends the operation in an orderly way
            // after the expectation above has marked the failure.
            if (!window) return int(core::mrCancel);
            // While the question waits, the CAD window must show the same text to the user as its
            // prompt.
            EXPECT_EQ(window->Prompt(), r.text);
            return it->second(window);
        });
    }
    // Puts back the earlier answerer, so that no later question reaches a callback whose object is
    // gone.
    ~WindowAnswers() { core::setMessageAnswerer(m_previous); }
    // Registering the same text again replaces the earlier work. One test uses this to cancel a
    // placement first and to accept the next one.
    void on(const QString& text, Work work) { m_work[text] = std::move(work); }
    QStringList texts;

private:
    core::MessageAnswerer m_previous;
    std::map<QString, Work> m_work;
};

// The key under which tests register their work for a placed stand. It is compared as a whole
// text, so it has to match the program's question character for character.
const QString kPlaced = QStringLiteral("Натисніть <ОК>, коли стенд буде правильно встановлений.");

// The point is picked with a click in the CAD window when it asks for it.
void pickWhenAsked(const QPointF& at, bool cancel = false)
{
    // Polled: the point is asked for inside the operation's own wait.
    auto* poll = new QTimer;
    // The counter is shared because the timer's callback runs after this function has returned.
    // For the same reason the point and the flag are captured by value.
    auto polls = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, polls, at, cancel] {
        cad::TCadWindow* window = cad::TCadWindow::Shown();
        // Returns to wait while there is no window or no prompt, and counts only those empty
        // rounds. After 100000 of them it goes on, so a prompt that does not come fails the checks
        // below instead of leaving the test waiting forever.
        if ((!window || window->Prompt().isEmpty()) && ++*polls < 100000) return;
        // Stopped before the click, since the click lets the operation continue and another round
        // of the timer could click a second time.
        poll->stop();
        poll->deleteLater();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Prompt(), QStringLiteral("Виберіть точку вставки: "));
        if (cancel) window->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        else click(window->View(), window->ToScreen(at));
    });
    // An interval of 0 fires whenever the event loop has no other work. The function returns at
    // once, so it must be called before the action is triggered, which blocks until the point is
    // picked.
    poll->start(0);
}

// "Вставити": the point picked with a click in the CAD window, the placed stand then dragged
// to another place and turned by its handle there before "OK"; the row and the stored scheme
// take where the user left it.
TEST_F(StandSchemeTest, StandIsPlacedMovedAndTurnedInTheCadWindow)
{
    auto form = newStand(0);
    QAction* insertAction = form->Action("InsertStandAction");
    ASSERT_TRUE(insertAction->isEnabled());
    // Declared before the action is triggered and kept to the end of the test, as the operation
    // asks its questions through it.
    WindowAnswers answers;
    answers.on(kPlaced, [this](cad::TCadWindow* window) {
        // The stand covers 500 by 500 units from (50000, 30000), so (50250, 30250) is its middle.
        // Dragging that point by 10000 to the right and 10000 down takes the insertion point to
        // (60000, 20000).
        QWidget* view = window->View();
        // The stand (500 units square at the scheme's scale) is grabbed inside and dragged.
        drag(view, window->ToScreen(QPointF(50250, 30250)), window->ToScreen(QPointF(60250, 20250)));
        // Turned by its handle to point straight up.
        drag(view, window->TurnHandle(), window->ToScreen(QPointF(60000, 40000)));
        // The handle was pulled to (60000, 40000), straight above the insertion point (60000,
        // 20000), which makes 90 degrees. The tolerance is there because mouse positions are
        // converted through the screen.
        EXPECT_NEAR(window->AngleBox()->value(), 90.0, 1.0);
        keepShot(window, dir, QStringLiteral("cad-window-placed.png"));
        return int(core::mrOk);
    });
    // Arranged before the trigger below, which does not return until the whole placement is over.
    pickWhenAsked(QPointF(50000, 30000));
    insertAction->trigger();
    EXPECT_TRUE(answers.texts.contains(kPlaced)) << answers.texts.join(u'\n').toStdString();
    data::MemDataSet* r = form->Record();
    ASSERT_EQ(r->asInteger(QStringLiteral("SC_ACTIVE")), -1) << form->LogMemo()->toPlainText().toStdString();
    // The drawn position is known only to the accuracy of the mouse work, hence the wide
    // tolerance. The row keeps the turn in radians, so a quarter turn is compared with pi / 2.
    EXPECT_NEAR(r->asFloat(QStringLiteral("SC_BLOCKREF_X")), 60000.0, 300.0);
    EXPECT_NEAR(r->asFloat(QStringLiteral("SC_BLOCKREF_Y")), 20000.0, 300.0);
    EXPECT_NEAR(r->asFloat(QStringLiteral("SC_BLOCKREF_ROTATION")), M_PI / 2, 0.02);
    EXPECT_FALSE(insertAction->isEnabled());
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    const QJsonArray inserts = storedInserts(QStringLiteral("stand-scheme/moved-and-turned-stand.dxf"));
    ASSERT_EQ(inserts.size(), 1);
    const QJsonObject stand = inserts[0].toObject();
    // Here the comparison is strict: whatever place the mouse work gave, the row and the stored
    // drawing must agree on it.
    EXPECT_DOUBLE_EQ(stand[u"x"].toDouble(), r->asFloat(QStringLiteral("SC_BLOCKREF_X")));
    EXPECT_DOUBLE_EQ(stand[u"y"].toDouble(), r->asFloat(QStringLiteral("SC_BLOCKREF_Y")));
    EXPECT_NEAR(stand[u"rotation"].toDouble(), 90.0, 1.0);
    EXPECT_EQ(stand[u"attribs"].toObject()[u"NOMER"].toString(), QStringLiteral("№ С-7"));
    // The attribute went and turned with the stand: (100, 100) of the template at 0,1 turned a quarter.
    const QJsonArray at = stand[u"attribAt"].toObject()[u"NOMER"].toArray();
    // The attribute sits at (100, 100) in the template, which is (10, 10) after the scale of 0.1.
    // Turned by exactly 90 degrees that offset becomes (-10, 10), so a stand at (60000, 20000)
    // would have it at (59990, 20010). The real turn is read from the drawing, which permits the
    // narrow tolerance.
    const double turn = stand[u"rotation"].toDouble() * M_PI / 180.0;
    EXPECT_NEAR(at[0].toDouble(), stand[u"x"].toDouble() + 10 * std::cos(turn) - 10 * std::sin(turn), 1e-6);
    EXPECT_NEAR(at[1].toDouble(), stand[u"y"].toDouble() + 10 * std::sin(turn) + 10 * std::cos(turn), 1e-6);
    EXPECT_NEAR(at[2].toDouble(), stand[u"rotation"].toDouble(), 1e-6);
}

// The turn typed in the window; the view zoomed with the wheel and panned with the middle
// button; a cancelled pick or a cancelled answer leaves the stand out of the scheme.
TEST_F(StandSchemeTest, CadWindowTakesATypedTurnZoomsAndPansAndCancels)
{
    auto form = newStand(0);
    QAction* insertAction = form->Action("InsertStandAction");
    WindowAnswers answers;
    // This round presses Cancel instead of picking a point, so the operation ends before the
    // question about the placed stand, and the point passed is not used.
    pickWhenAsked(QPointF(), true);
    insertAction->trigger();
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("SC_ACTIVE")), 0);
    EXPECT_TRUE(form->PreparedScheme().isEmpty());
    EXPECT_TRUE(form->LogMemo()->toPlainText().contains(QStringLiteral("! ")));

    // In this round the point is picked but the placement is refused. By then a block has been
    // drawn, so the empty block name below shows that the row was put back.
    answers.on(kPlaced, [](cad::TCadWindow*) { return int(core::mrCancel); });
    pickWhenAsked(QPointF(50000, 30000));
    insertAction->trigger();
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("SC_ACTIVE")), 0);
    EXPECT_TRUE(form->Record()->asString(QStringLiteral("SC_BLOCK_NAME")).isEmpty());

    // Takes the place of the cancelling work registered above, so the third attempt on the same
    // form goes through. It also shows that two abandoned attempts do not stop a later one.
    answers.on(kPlaced, [](cad::TCadWindow* window) {
        QWidget* view = window->View();
        const double height = window->ViewHeight();
        const QPointF centre = window->ViewCentre();
        const QPointF under = window->ToScreen(QPointF(20000, 10000));
        // An angle delta of 120 is one notch of an ordinary wheel. One notch towards the drawing
        // must divide the visible height by 1.25.
        QWheelEvent wheel(under, view->mapToGlobal(under), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        EXPECT_NEAR(window->ViewHeight(), height / 1.25, 1e-6);
        // The point under the cursor stays where it was.
        const QPointF still = window->ToDrawing(under);
        EXPECT_NEAR(still.x(), 20000, 1e-6 * height + 200);
        EXPECT_NEAR(still.y(), 10000, 1e-6 * height + 200);
        const QPointF c = window->ViewCentre();
        // Pulling the view 100 pixels to the right drags the drawing along, so the centre of the
        // view moves to a smaller x. The drag is level, and y must not change at all.
        drag(view, QPointF(300, 300), QPointF(400, 300), Qt::MiddleButton);
        EXPECT_LT(window->ViewCentre().x(), c.x());
        EXPECT_DOUBLE_EQ(window->ViewCentre().y(), c.y());
        // The zoom was made around a point away from the middle, and holding that point still has
        // to shift the centre of the view.
        EXPECT_NE(c, centre);
        // Typed and not dragged, so there is no screen rounding: 45 degrees must arrive in the row
        // as pi / 4 and in the drawing as 45, both within 1e-9.
        window->AngleBox()->setValue(45);
        return int(core::mrOk);
    });
    pickWhenAsked(QPointF(50000, 30000));
    insertAction->trigger();
    data::MemDataSet* r = form->Record();
    ASSERT_EQ(r->asInteger(QStringLiteral("SC_ACTIVE")), -1) << form->LogMemo()->toPlainText().toStdString();
    EXPECT_NEAR(r->asFloat(QStringLiteral("SC_BLOCKREF_ROTATION")), M_PI / 4, 1e-9);
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    EXPECT_NEAR(storedInserts(QString())[0].toObject()[u"rotation"].toDouble(), 45.0, 1e-9);
}

// "Знайти" shows the stand zoomed in the CAD window; moved there before "OK", the row and the
// scheme take the new place.
TEST_F(StandSchemeTest, FoundStandIsShownZoomedAndMayBeMoved)
{
    const int key = placedStand();
    auto form = open(key);
    WindowAnswers answers;
    answers.on(QStringLiteral("Натисніть <ОК>, щоб записати зміни"), [this](cad::TCadWindow* window) {
        // The find sets the view to this fixed height, whatever the size of the hall.
        EXPECT_NEAR(window->ViewHeight(), 20000.0, 1e-6);
        // The view is centred on the stand's outline (500 units square from its point).
        EXPECT_NEAR(window->ViewCentre().x(), 20250.0, 1.0);
        EXPECT_NEAR(window->ViewCentre().y(), 30250.0, 1.0);
        EXPECT_TRUE(window->AngleBox()->isEnabled());
        keepShot(window, dir, QStringLiteral("cad-window-found.png"));
        // Grabbed in its middle and pulled 5000 to the right, the stand's insertion point moves
        // from x 20000 to 25000, while y stays at 30000. The closer view makes a pixel smaller, so
        // the tolerance is narrower than for a placement in the whole hall.
        drag(window->View(), window->ToScreen(QPointF(20250, 30250)), window->ToScreen(QPointF(25250, 30250)));
        return int(core::mrOk);
    });
    form->Action("FindStandAction")->trigger();
    ASSERT_TRUE(answers.texts.contains(QStringLiteral("Натисніть <ОК>, щоб записати зміни")));
    data::MemDataSet* r = form->Record();
    EXPECT_NEAR(r->asFloat(QStringLiteral("SC_BLOCKREF_X")), 25000.0, 50.0);
    EXPECT_NEAR(r->asFloat(QStringLiteral("SC_BLOCKREF_Y")), 30000.0, 50.0);
    EXPECT_EQ(form->SchemeNote(), QStringLiteral("> : Стандарт (A-42)"));
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(storedInserts(QString())[0].toObject()[u"x"].toDouble(), r->asFloat(QStringLiteral("SC_BLOCKREF_X")));
}

// An outline the CAD program draws with another area: with "Yes" the user draws the stand by
// hand in the CAD window (the wrong outline erased, a new one clicked out and closed, a corner
// dragged by its vertex) and the
// insertion goes on with that drawing.
TEST_F(StandSchemeTest, OutlineDrawnByHandIsTheStandsBlock)
{
    auto form = newStand(0);
    // The contour of 5000 by 5000 covers 25 million square units, so an area of 32 does not fit
    // it. That mismatch is what makes the program offer the drawing for work by hand.
    form->Record()->setValue(QStringLiteral("SC_AREA"), 32.0);
    WindowAnswers answers;
    const QString draw = QStringLiteral("Накресліть стенд і натисніть <ОК> для продовження.");
    // The window now shows the stand's own drawing and not the scheme, so the points below are in
    // template units with the outline starting at (0, 0).
    answers.on(draw, [this](cad::TCadWindow* window) {
        QWidget* view = window->View();
        window->EraseButton()->click();
        // The middle of the lower edge of the 5000 wide outline. The click has to hit a line of
        // the outline, not the empty space inside it.
        click(view, window->ToScreen(QPointF(2500, 0)));
        window->PolylineButton()->click();
        // Four corners are clicked in turn, and the click on the first one again closes the
        // polyline. The rectangle of 8000 by 4000 is then altered by the vertex drag that follows.
        for (const QPointF& p : {QPointF(0, 0), QPointF(8000, 0), QPointF(8000, 4000), QPointF(0, 4000)})
            click(view, window->ToScreen(p));
        click(view, window->ToScreen(QPointF(0, 0)));
        // One corner moved in by its vertex.
        window->VertexButton()->click();
        // Moving the corner from (8000, 4000) to (7000, 3000) leaves an area of 26 million square
        // units, not 32. The insertion still goes on, so a drawing the user has confirmed by hand
        // need not match the area in the row.
        drag(view, window->ToScreen(QPointF(8000, 4000)), window->ToScreen(QPointF(7000, 3000)));
        keepShot(window, dir, QStringLiteral("cad-window-drawn-outline.png"));
        return int(core::mrOk);
    });
    // The point is given in the call, so no pick is asked for, and the window is used just for the
    // outline.
    ASSERT_TRUE(form->InsertStandIntoScheme({20000.0, 30000.0, 0.0})) << form->LogMemo()->toPlainText().toStdString();
    EXPECT_TRUE(answers.texts.contains(
        QStringLiteral("Програма не змогла намалювати стенд, вказаної конфігурації. Відкрити файл для ручної зміни?")));
    EXPECT_TRUE(answers.texts.contains(draw));
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    const QJsonArray inserts = storedInserts(QStringLiteral("stand-scheme/outline-drawn-by-hand.dxf"));
    ASSERT_EQ(inserts.size(), 1);
    const QJsonArray outline = inserts[0].toObject()[u"outline"].toArray();
    // Four points and not five: the polyline closed by clicking carries the closed flag without
    // repeating its first corner, unlike the outline the program draws itself.
    ASSERT_EQ(outline.size(), 4) << QJsonDocument(outline).toJson().toStdString();
    const QList<QPointF> expected{QPointF(0, 0), QPointF(8000, 0), QPointF(7000, 3000), QPointF(0, 4000)};
    for (int i = 0; i < 4; ++i) {
        // The corners come from mouse positions, so they are compared within 40 units and not
        // exactly.
        EXPECT_NEAR(outline[i].toArray()[0].toDouble(), expected[i].x(), 40.0) << i;
        EXPECT_NEAR(outline[i].toArray()[1].toDouble(), expected[i].y(), 40.0) << i;
    }
}

// A stand in a scheme stays with that scheme: its scheme box stays disabled while the row is
// edited, and a scheme chosen all the same is refused and the stand's own comes back.
TEST_F(StandSchemeTest, PlacedStandKeepsItsScheme)
{
    const int key = placedStand();
    insert(QStringLiteral("STAND_LAYOUT"),
           {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"),
            QStringLiteral("SL_MASTER_ID"), QStringLiteral("SL_LOCKED"), QStringLiteral("SL_SCALE_VALUE")},
           {42, QStringLiteral("Зал Б"), QStringLiteral("PERIOD"), 1, 0, 100});
    auto form = open(key);
    QWidget* box = form->findChild<QWidget*>(QStringLiteral("LayoutCB"));
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isEnabled());
    data::MemDataSet* r = form->Record();
    r->edit();
    // A change to an unrelated column puts the row into its edited state, in which the other
    // controls may be switched on again. The scheme box has to stay disabled through it.
    r->setValue(QStringLiteral("SC_NOTES"), QStringLiteral("примітка"));
    EXPECT_FALSE(box->isEnabled());
    messages->clear();
    // Goes round the disabled box and writes straight into the record, so it checks the rule in
    // the data and not just the control. The refusal happens inside this call: by the next line
    // the old key 41 is back.
    r->setValue(QStringLiteral("SC_LAYOUT_ID"), 42);
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_LAYOUT_ID")), 41);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Стенд уже вставлено у схему «Зал А»: спочатку видаліть його зі схеми.")});
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=42")).toInt(), 0);
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(standColumn(key, "SC_LAYOUT_ID").toInt(), 41);
}

// The CAD window erases and changes only what lies on unlocked layers: the hall outline on its
// locked layer stays in the scheme, a free polyline goes.
TEST_F(StandSchemeTest, CadWindowLeavesLockedLayersAlone)
{
    const QString file = dir.filePath(QStringLiteral("locked.dxf"));
    testsupport::RunEzdxf(QStringLiteral("doc = ezdxf.new('R2000')\n"
                                         "doc.encoding = 'cp1251'\n"
                                         "doc.layers.add('ЗАЛ').lock()\n"
                                         "msp = doc.modelspace()\n"
                                         "msp.add_lwpolyline([(0, 0), (100000, 0), (100000, 60000), (0, 60000)], "
                                         "close=True, dxfattribs={'layer': 'ЗАЛ'})\n"
                                         "msp.add_lwpolyline([(70000, 10000), (80000, 10000), (80000, 20000)], "
                                         "close=True)\n"
                                         "doc.saveas(sys.argv[1])\n"),
                          file);
    // The scheme in the database is replaced before the form opens, so the insertion works on the
    // drawing with the locked layer.
    td1->RunWrite([&] {
        auto w = td1->NewWriteQuery();
        w->setSql(QStringLiteral("UPDATE STAND_LAYOUT SET SL_FILE=:F WHERE SL_KEY_ID=41"));
        w->setParamBlob(QStringLiteral("F"), readAll(file));
        w->exec();
    });
    auto form = newStand(0);
    WindowAnswers answers;
    answers.on(kPlaced, [](cad::TCadWindow* window) {
        QWidget* view = window->View();
        // Three attempts: a corner of the locked hall outline is pulled inwards, its lower edge is
        // clicked with the eraser, and then the free triangle is clicked at the middle of its
        // lower edge, (75000, 10000). The first two must do nothing, and the third shows that the
        // eraser does work.
        window->VertexButton()->click();
        drag(view, window->ToScreen(QPointF(100000, 60000)), window->ToScreen(QPointF(90000, 50000)));
        window->EraseButton()->click();
        click(view, window->ToScreen(QPointF(50000, 0)));
        click(view, window->ToScreen(QPointF(75000, 10000)));
        return int(core::mrOk);
    });
    pickWhenAsked(QPointF(30000, 30000));
    form->Action("InsertStandAction")->trigger();
    ASSERT_EQ(form->Record()->asInteger(QStringLiteral("SC_ACTIVE")), -1) << form->LogMemo()->toPlainText().toStdString();
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(storedScheme());
    f.close();
    const QString polylines = testsupport::RunEzdxf(
        QStringLiteral("doc = ezdxf.readfile(sys.argv[1])\n"
                       "print(';'.join(e.dxf.layer + ':' + ','.join(str(round(p[0])) for p in e.get_points()) "
                       "for e in doc.modelspace().query('LWPOLYLINE')))\n"),
        file);
    // One polyline is left, and its x values are still 0, 100000, 100000, 0; a moved corner would
    // show 90000. The outline of the inserted stand does not appear, because it lies inside its
    // block and the script looks at the model space.
    EXPECT_EQ(polylines.trimmed(), QStringLiteral("ЗАЛ:0,100000,100000,0"));
}

// The rows the stand is joined to (counterparty, project, template, scheme, hatch) come into
// the stand row as they are chosen, and the attribute values are filled from them.
TEST_F(StandSchemeTest, JoinedRowsFillTheStandsAttributes)
{
    addHatch(51, QStringLiteral("ANSI31"));
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")}, {501, QStringLiteral("Альфа")});
    // The project points to the firm by its key 501, and this link is how the firm's name reaches
    // the stand although the test does not choose a firm itself.
    insert(QStringLiteral("PROEKT"),
           {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_NUMBER"), QStringLiteral("PK_MF_ID"), QStringLiteral("PK_F_ID")},
           {601, QStringLiteral("П-7"), 101, 501});
    // Each of the three markers takes its value from a different joined row: the firm, the project
    // and the scheme. An attribute with all three shows at once whether any of the joins is
    // absent.
    td1->RunWrite([&] {
        auto w = td1->NewWriteQuery();
        w->setSql(QStringLiteral("UPDATE STAND_ATT SET SA_VALUE=:V WHERE SA_KEY_ID=3101"));
        w->setParam(QStringLiteral("V"), QStringLiteral("_ФирмаКороткоеНазвание_ _ПроектНомер_ _СтендСхемаНазвание_"));
        w->exec();
    });
    // A new stand takes its project from this setting, so it must be written before newStand is
    // called.
    settings.setValue(QStringLiteral("PK_KEY_ID"), QStringLiteral("601"));
    auto form = newStand(51);
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asString(QStringLiteral("F_SNAME")), QStringLiteral("Альфа"));
    EXPECT_EQ(r->asString(QStringLiteral("PK_NUMBER")), QStringLiteral("П-7"));
    EXPECT_EQ(r->asString(QStringLiteral("ST_SNAME")), QStringLiteral("Стандарт"));
    EXPECT_EQ(r->asString(QStringLiteral("SL_SNAME")), QStringLiteral("Зал А"));
    EXPECT_EQ(r->asString(QStringLiteral("HCH_SNAME")), QStringLiteral("ANSI31"));
    // Clearing the key must clear the joined columns too, or the old hatch name would remain
    // beside an empty key. Setting the key again afterwards brings the hatch back for the
    // insertion.
    r->setValue(QStringLiteral("SC_HATCH_ID"), QVariant());
    EXPECT_TRUE(r->asString(QStringLiteral("HCH_SNAME")).isEmpty());
    r->setValue(QStringLiteral("SC_HATCH_ID"), 51);
    ASSERT_TRUE(form->InsertStandIntoScheme({20000.0, 30000.0, 0.0})) << form->LogMemo()->toPlainText().toStdString();
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    const QJsonArray inserts = storedInserts(QStringLiteral("stand-scheme/joined-rows-attributes.dxf"));
    ASSERT_EQ(inserts.size(), 1);
    // The markers are replaced in their order in the text: firm Альфа, project number П-7, scheme
    // name Зал А.
    EXPECT_EQ(inserts[0].toObject()[u"attribs"].toObject()[u"NOMER"].toString(), QStringLiteral("Альфа П-7 Зал А"));
}

// A CAD program the system does not drive: said so, and no step runs.
TEST_F(StandSchemeTest, UnknownCadProgramStopsBeforeAnyStep)
{
    settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Невідомий CAD"));
    auto form = newStand(0);
    // Clears what opening the form may have produced, so the list below holds the refusal alone.
    messages->clear();
    EXPECT_FALSE(form->InsertStandIntoScheme({0.0, 0.0, 0.0}));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не вдалося запустити CAD програму 'Невідомий CAD'")});
    // The log stays empty because the refusal comes before the first step. Failures further on,
    // such as an unknown hatch, do leave lines in it.
    EXPECT_TRUE(form->LogMemo()->toPlainText().isEmpty());
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("SC_ACTIVE")), 0);
}

// The stand's number labels are looked for inside the stand as the scheme draws it: its
// outline of 5000 template units (scale 1000) is 500 units in the scheme (scale 100). The
// neighbour's label lies inside the outline taken unscaled, not inside the drawn stand.
TEST_F(StandSchemeTest, StandTakesOnlyTheNumberInsideItsDrawnOutline)
{
    // The value -1 switches on the use of the scheme's list of number labels for naming a stand.
    settings.setValue(QStringLiteral("Стенд: список номерів"), QStringLiteral("-1"));
    int n = 1;
    // Measured from the stand's point (20000, 30000), label A-1 lies at (200, 300), inside the
    // drawn 500 by 500. Label B-9 lies at (1000, 1000), outside it but still inside the unscaled
    // 5000 by 5000, so a forgotten scale would let it into the name.
    for (const auto& [prefix, text, x, y] : {std::tuple{"A", "1", 20200.0, 30300.0}, std::tuple{"B", "9", 21000.0, 31000.0}})
        insert(QStringLiteral("STAND_NUM"),
               {QStringLiteral("SN_KEY_ID"), QStringLiteral("SN_LAYOUT_ID"), QStringLiteral("SN_PREFIX"),
                QStringLiteral("SN_TEXT"), QStringLiteral("SN_X"), QStringLiteral("SN_Y")},
               {n++, 41, QString::fromLatin1(prefix), QString::fromLatin1(text), x, y});
    auto form = newStand(0);
    ASSERT_TRUE(form->InsertStandIntoScheme({20000.0, 30000.0, 0.0})) << form->LogMemo()->toPlainText().toStdString();
    EXPECT_EQ(form->Record()->asString(QStringLiteral("SC_SNAME")), QStringLiteral("A-1-"));
    // The editor's own button, then the list's "Обновити номери стендів" on the saved stand.
    form->Record()->setValue(QStringLiteral("SC_SNAME"), QStringLiteral("старе"));
    ASSERT_TRUE(form->Action("GetStandNumAction")->isEnabled());
    form->Action("GetStandNumAction")->trigger();
    EXPECT_EQ(form->Record()->asString(QStringLiteral("SC_SNAME")), QStringLiteral("A-1-"));
    // The outdated name is saved on purpose, so that the right one read from the database at the
    // end can have come only from the list's own update.
    form->Record()->setValue(QStringLiteral("SC_SNAME"), QStringLiteral("старе"));
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    const int key = form->Key();
    // The editor is closed first, so the list works on the saved row with no open form on the same
    // stand.
    form.reset();
    settings.setValue(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2000"));
    cad::TListStandForm* list = testsupport::OpenStandList(*d2, *main, settings);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->SetStandNumbers(QString::number(key)));
    EXPECT_EQ(standColumn(key, "SC_SNAME").toString(), QStringLiteral("A-1-"));
}

// A drawing that does not open stops the operation with a message naming the operation and
// why (the README's words for a DWG file), and the page "Log" comes forward.
TEST_F(StandSchemeTest, DrawingThatDoesNotOpenIsToldAndTheLogComesForward)
{
    // The length is given explicitly because the content has zero bytes: without it the array
    // would end at the first of them. Six characters of the signature and six zeros make 12.
    const QByteArray dwg("AC1018\0\0\0\0\0\0", 12);
    // Text that starts as a proper DXF header and breaks off in the middle of a word, so the
    // reader finds a familiar format but cannot finish it.
    const QByteArray damaged("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nSECT");
    const QString dwgWords = QStringLiteral("Файли DWG програма не читає: збережіть креслення у форматі DXF");
    enum Operation { Insert, Delete, Find };
    // Both drawings an insertion needs are covered, the template and the scheme, and then the
    // other two operations on the scheme. The heading is the first line of the expected message
    // and differs by operation.
    const struct {
        const char* name;
        Operation operation;
        const char* table;     // the row whose drawing is spoilt
        const char* fileName;  // its new file name
        QByteArray content;
        QString heading;
        QString reason;        // empty: any reason the reader gives
    } cases[] = {
        {"DWG template", Insert, "STAND_TEMPLATE", "stand.dwg", dwg,
         QStringLiteral("Стенд не вставлено у схему \"Зал А\"."), dwgWords},
        {"DWG scheme", Insert, "STAND_LAYOUT", "Зал А.dwg", dwg, QStringLiteral("Стенд не вставлено у схему \"Зал А\"."),
         dwgWords},
        {"damaged scheme", Delete, "STAND_LAYOUT", "Зал А.dxf", damaged,
         QStringLiteral("Стенд не стерто зі схеми \"Зал А\"."), QString()},
        {"DWG scheme", Find, "STAND_LAYOUT", "Зал А.dwg", dwg, QStringLiteral("Стенд у схемі \"Зал А\" не знайдено."),
         dwgWords},
    };
    for (const auto& c : cases) {
        // The operation's number is added because two cases share the name DWG scheme and could
        // not be told apart in a failure report.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.operation));
        // To delete or find a stand there must first be one in the scheme, and placing it needs a
        // readable drawing. It is therefore done before the row is spoilt, while an insertion
        // starts from a new stand with key 0.
        const int key = c.operation == Insert ? 0 : placedStand();
        const bool isTemplate = qstrcmp(c.table, "STAND_TEMPLATE") == 0;
        // Taken before the row is spoilt. For the template case this is the drawing that must
        // still be stored after the failed operation.
        const QByteArray before = storedScheme();
        td1->UpdateRecord(QLatin1String(c.table), {isTemplate ? QStringLiteral("ST_KEY_ID") : QStringLiteral("SL_KEY_ID")},
                          {isTemplate ? 31 : 41},
                          {isTemplate ? QStringLiteral("ST_FILENAME") : QStringLiteral("SL_FILENAME"),
                           isTemplate ? QStringLiteral("ST_FILE") : QStringLiteral("SL_FILE")},
                          {QString::fromUtf8(c.fileName), c.content}, true, false);
        // Removes any working files, so the form has to take the spoilt drawing from the database.
        QDir(core::GetSpecialFolder(core::sfProgramTemp)).removeRecursively();
        auto form = key ? open(key) : newStand(0);
        messages->clear();
        messages->answer(core::mrYes);
        QAction* action = form->Action(c.operation == Insert   ? "InsertStandAction"
                                       : c.operation == Delete ? "DeleteStandAction"
                                                               : "FindStandAction");
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        // Filtered by the heading because an operation may also ask for confirmation, and that
        // question is recorded in the same list. The failure itself must be told exactly once.
        const QStringList texts = messages->texts().filter(c.heading);
        ASSERT_EQ(texts.size(), 1) << messages->texts().join(u'\n').toStdString();
        const QStringList lines = texts.first().split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.first(), c.heading);
        EXPECT_EQ(lines.last(), QStringLiteral("Подробиці - на сторінці \"Log\"."));
        EXPECT_GE(lines.size(), 4) << texts.first().toStdString();   // the driver's words and why
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(lines.contains(c.reason)) << texts.first().toStdString();
        }
        // The log's tab widget is found by looking for the one that has the memo as a page, which
        // does not depend on the name or order of the tabs.
        QTabWidget* logPages = nullptr;
        for (QTabWidget* t : form->findChildren<QTabWidget*>())
            if (t->indexOf(form->LogMemo()) >= 0) logPages = t;
        ASSERT_TRUE(logPages);
        EXPECT_EQ(logPages->currentWidget(), form->LogMemo());
        // Nothing changed: the row and the stored scheme.
        EXPECT_EQ(form->Record()->asInteger(QStringLiteral("SC_ACTIVE")), key ? -1 : 0);
        EXPECT_TRUE(form->PreparedScheme().isEmpty());
        // The form is destroyed before the rows are restored, so that none is open on the old data
        // when the next case begins.
        form.reset();
        // When the template was spoilt, the scheme must still be the earlier drawing. When the
        // scheme itself was spoilt, the row must hold exactly the bad bytes put there, as a failed
        // operation must not write over them.
        EXPECT_EQ(storedScheme(), isTemplate ? before : c.content);
        // The fixture's drawings back for the next case.
        td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {41},
                          {QStringLiteral("SL_FILENAME"), QStringLiteral("SL_FILE")},
                          {QStringLiteral("Зал А.dxf"), m_scheme}, true, false);
        if (isTemplate) {
            const QString templateFile = dir.filePath(QStringLiteral("template.dxf"));
            td1->UpdateRecord(QStringLiteral("STAND_TEMPLATE"), {QStringLiteral("ST_KEY_ID")}, {31},
                              {QStringLiteral("ST_FILENAME"), QStringLiteral("ST_FILE")},
                              {QStringLiteral("template.dxf"), readAll(templateFile)}, true, false);
        }
        // Stands placed by a case are removed so the next one starts with none. The number
        // generator is not set back, so block names run on from case to case, and the checks in
        // this loop do not rely on them.
        td1->ExecSqlParams(QStringLiteral("DELETE FROM STAND"), {}, {}, true);
    }
}

} // namespace
