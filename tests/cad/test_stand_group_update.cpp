// "Групові зміни стендів" over a real database and the program's own CAD driver: the filter
// opened with the list's selection, its incomplete choices, each condition selecting its
// stands; the run on three stands the stand editor placed in the scheme (values and texts,
// rebuilt definitions, hatches, positions read back), stored with its backup and history
// note, cancelled, with a driver error on one stand, with a drawing that cannot be written.
// The stored drawing is read back by python3-ezdxf.
#include "DirectoryFixture.h"
#include "StandListWindow.h"

#include "cad/automation/ListStandForm.h"
#include "cad/automation/Registration.h"
#include "cad/automation/StandForm.h"
#include "cad/automation/StandGUpdateForm.h"
#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/templates/TemplateFill.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// Draws the template's block content: a single attribute definition NOMER, the tag that row 3101
// of STAND_ATT gives a value to. The script uses ezdxf and sys without importing them and saves to
// its first argument, so RunEzdxf has to supply all three. The code page is set because the layer
// name is Cyrillic and an R2000 file is not stored in Unicode.
const char kGroupTemplateDrawing[] = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
doc.modelspace().add_attdef('NOMER', (100, 100), dxfattribs={'height': 200, 'layer': 'АТРИБУТИ'})
doc.saveas(sys.argv[1])
)PY";

// Draws the hall as a closed outline of 100000 by 60000 units, large enough for the three stands.
// The line on layer "temp_hatch" is there for the hatch test, which expects it gone once the layer
// is cleared.
const char kGroupSchemeDrawing[] = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
msp = doc.modelspace()
msp.add_lwpolyline([(0, 0), (100000, 0), (100000, 60000), (0, 60000)], close=True)
doc.layers.add('temp_hatch')
msp.add_line((0, 0), (10, 10), dxfattribs={'layer': 'temp_hatch'})
doc.saveas(sys.argv[1])
)PY";

// The model space's inserts (handle, block, point, rotation, attributes), what each block
// holds (definitions, texts, hatches) and the entity types on each layer.
const char kGroupDrawing[] = R"PY(
import json
doc = ezdxf.readfile(sys.argv[1])
inserts = []
for e in doc.modelspace().query('INSERT'):
    blk = doc.blocks.get(e.dxf.name)
    inserts.append({'handle': e.dxf.handle, 'name': e.dxf.name, 'x': e.dxf.insert.x, 'y': e.dxf.insert.y,
                    'rotation': e.dxf.rotation, 'attribs': {a.dxf.tag: a.dxf.text for a in e.attribs},
                    'attdefs': sorted(a.dxf.tag for a in blk.query('ATTDEF')),
                    'mtexts': [m.text for m in blk.query('MTEXT')],
                    'hatches': [h.dxf.pattern_name for h in blk.query('HATCH')]})
layers = {}
for e in doc.modelspace():
    layers.setdefault(e.dxf.layer, []).append(e.dxftype() + (':' + e.dxf.pattern_name if e.dxftype() == 'HATCH' else ''))
print(json.dumps({'inserts': sorted(inserts, key=lambda i: i['name']), 'layers': layers}))
)PY";

// Prepares a complete group run. SetUp stores a template with its drawing, its attribute, two
// hatches and two schemes; placeThreeStands has the real stand editor put three stands into scheme
// 41; window opens the group form with a list of keys, and set fills in its filter. A test then
// triggers ApplyAction and reads the result from the database: the drawing through storedDrawing,
// the stand rows through standRows. Working copies lie in the program's temporary folder, which is
// shared between tests and therefore emptied around the placing.
class StandGroupUpdateTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadAutomation();
        // The hook that turns a field into text is static, so it outlives this fixture unless it
        // is taken out again; TearDown does that. Here it passes each request on to the reports
        // code unchanged.
        TD2::SetTemplateFieldText([](const db::Query& dataSet, const QString& column, int maxLength,
                                     const QString& lineBreak, const QString& tabText, int digits, QString& text) {
            reports::FieldToTemplateText(dataSet, column, maxLength, lineBreak, tabText, digits, text);
        });
        // The CAD program is chosen by its name in the settings. Tests that need a run without one
        // put a name here that no program has.
        settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
        settings.setValue(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2000"));
        // Two stand types and two states, so that a change can be told from the defaults 901 and
        // 902, and one type with two states for the forms the filter looks for.
        const struct {
            int key;
            const char* category;
            const char* name;
        } types[] = {{901, "StandType", "Звичайний"}, {902, "StandState", "Новий"}, {903, "StandType", "Кутовий"},
                     {904, "StandState", "Зданий"},   {911, "FormaType", "Заявка"}, {912, "FormaState", "Підписана"},
                     {913, "FormaState", "Чернетка"}};
        for (const auto& t : types)
            insert(QStringLiteral("TYPES"),
                   {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"),
                    QStringLiteral("TP_PERIOD_ID")},
                   {t.key, QLatin1String(t.category), QString::fromUtf8(t.name), 1});
        // The stands placed by the editor start with these, which gives their rows a known type
        // and state.
        settings.setValue(QStringLiteral("Стенд: початковий тип"), QStringLiteral("901"));
        settings.setValue(QStringLiteral("Стенд: початковий стан"), QStringLiteral("902"));
        // The script writes the template to a file, and the insert below stores that file's bytes
        // in ST_FILE.
        const QString templateFile = dir.filePath(QStringLiteral("template.dxf"));
        testsupport::RunEzdxf(QString::fromUtf8(kGroupTemplateDrawing), templateFile);
        // Outline, hatch and text are all switched on and each goes to a layer of its own. Prefix
        // "A-" begins the block names, and the text "Стенд _СтендНомер_" becomes "Стенд С-1" for
        // stand С-1.
        insert(QStringLiteral("STAND_TEMPLATE"),
               {QStringLiteral("ST_KEY_ID"), QStringLiteral("ST_SNAME"), QStringLiteral("ST_MASTER_TABLE"),
                QStringLiteral("ST_MASTER_ID"), QStringLiteral("ST_SCALE_VALUE"), QStringLiteral("ST_SNAP_VALUE"),
                QStringLiteral("ST_RECT_ADD"), QStringLiteral("ST_HATCH_ADD"), QStringLiteral("ST_PREFIX"),
                QStringLiteral("ST_FILENAME"), QStringLiteral("ST_FILE"), QStringLiteral("ST_LAYER"),
                QStringLiteral("ST_RECT_LAYER"), QStringLiteral("ST_MTEXT_ADD"), QStringLiteral("ST_MTEXT_VALUE"),
                QStringLiteral("ST_MTEXT_LAYER"), QStringLiteral("ST_MTEXT_ROW_HEIGHT"), QStringLiteral("ST_HATCH_LAYER")},
               {31, QStringLiteral("Стандарт"), QStringLiteral("PERIOD"), 1, 1000, 500, -1, -1, QStringLiteral("A-"),
                QStringLiteral("template.dxf"), readAll(templateFile), QStringLiteral("СТЕНДИ"),
                QStringLiteral("КОНТУР"), -1, QStringLiteral("Стенд _СтендНомер_"), QStringLiteral("ТЕКСТ"), 1.0,
                QStringLiteral("ШТРИХ")});
        // The tag has to be the NOMER of the template drawing. Its value has a placeholder: for
        // stand С-2 the attribute reads "№ С-2".
        insert(QStringLiteral("STAND_ATT"),
               {QStringLiteral("SA_KEY_ID"), QStringLiteral("SA_MASTER_TABLE"), QStringLiteral("SA_MASTER_ID"),
                QStringLiteral("SA_TAG"), QStringLiteral("SA_VALUE")},
               {3101, QStringLiteral("STAND_TEMPLATE"), 31, QStringLiteral("NOMER"), QStringLiteral("№ _СтендНомер_")});
        // Two patterns that can be told apart in the finished drawing; placed stands get 51 unless
        // a test asks for another.
        addHatch(51, QStringLiteral("ANSI31"));
        addHatch(52, QStringLiteral("ANSI37"));
        const QString schemeFile = dir.filePath(QStringLiteral("scheme.dxf"));
        testsupport::RunEzdxf(QString::fromUtf8(kGroupSchemeDrawing), schemeFile);
        // Both halls hold the same drawing. Scheme 41 is the one used by the runs; 42 is there as
        // another scheme to filter by. SL_HISTORY -1 makes a run keep the earlier drawing among
        // the scheme's files, and the file name gives the working copy its name.
        for (const auto& [key, name] : {std::pair{41, "Зал А"}, std::pair{42, "Зал Б"}})
            insert(QStringLiteral("STAND_LAYOUT"),
                   {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"),
                    QStringLiteral("SL_MASTER_ID"), QStringLiteral("SL_LOCKED"), QStringLiteral("SL_SCALE_VALUE"),
                    QStringLiteral("SL_FILENAME"), QStringLiteral("SL_FILE"), QStringLiteral("SL_HISTORY")},
                   {key, QString::fromUtf8(name), QStringLiteral("PERIOD"), 1, 0, 100,
                    QString::fromUtf8(name) + QStringLiteral(".dxf"), readAll(schemeFile), -1});
        // Block names take their number from this generator. Set to 41, it gives 42 next, so the
        // three stands get A-42, A-43 and A-44 in each test, and the tests can rely on those
        // names.
        td1->RunWrite([&] {
            auto w = td1->NewWriteQuery();
            w->setSql(QStringLiteral("SET GENERATOR STAND_CODE_IN_GEN TO 41"));
            w->exec();
        });
        // Files left by an earlier test could be taken for this test's working copy or backup.
        QDir(core::GetSpecialFolder(core::sfProgramTemp)).removeRecursively();
    }
    void TearDown() override
    {
        // Both hooks are cleared before the base closes down: a runner often captures variables of
        // the test that has just ended and must not be called after it.
        core::setModalRunner({});
        TD2::SetTemplateFieldText({});
        DirectoryTest::TearDown();
    }
    // A file that cannot be opened is recorded as a failure, and the result is then an empty
    // array.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // The pattern's name serves as the row's name too. Scale and space 1 with angle 0 leave the
    // pattern as it is defined.
    void addHatch(int key, const QString& pattern)
    {
        insert(QStringLiteral("STAND_HATCH"),
               {QStringLiteral("HCH_KEY_ID"), QStringLiteral("HCH_SNAME"), QStringLiteral("HCH_MASTER_TABLE"),
                QStringLiteral("HCH_MASTER_ID"), QStringLiteral("HCH_PATTERN_TYPE"), QStringLiteral("HCH_PATTERN_NAME"),
                QStringLiteral("HCH_PATTERN_SCALE"), QStringLiteral("HCH_PATTERN_SPACE"), QStringLiteral("HCH_PATTERN_ANGLE")},
               {key, pattern, QStringLiteral("PERIOD"), 1, 1, pattern, 1.0, 1.0, 0.0});
    }
    // Three stands placed by the stand editor in scheme 41, numbered С-1..С-3; their keys.
    QList<int> placeThreeStands(int hatch = 51)
    {
        QList<int> keys;
        for (int i = 1; i <= 3; ++i) {
            // A new editor for each stand, destroyed at the end of the turn, so the lock on scheme
            // 41 is free for the next one.
            cad::TStandForm form;
            form.OpenStand(nullptr, 0, settings);
            form.InitNewStand();
            form.show();
            // Ten cells of 500 units each way: a stand of 5000 by 5000 units.
            form.ApplyContour({0, 10, 10, 10, 10, 0, 0, 0, 0, 10});
            // Scheme, hatch and number are set before the insertion because the block is built
            // from them: its text and its attribute contain the number.
            form.Record()->setValue(QStringLiteral("SC_LAYOUT_ID"), 41);
            form.Record()->setValue(QStringLiteral("SC_HATCH_ID"), hatch);
            form.Record()->setValue(QStringLiteral("SC_NUMBER"), QStringLiteral("С-%1").arg(i));
            // Stands are put at x = 10000, 20000 and 30000 with y = 20000. At 5000 units wide they
            // stay clear of each other, and the tests compute the expected places from the same
            // formula.
            EXPECT_TRUE(form.InsertStandIntoScheme({10000.0 * i, 20000.0, 0.0})) << form.LogMemo()->toPlainText().toStdString();
            // The name can wait until after the insertion, as no text of the template uses it;
            // error reports name a stand by it.
            form.Record()->setValue(QStringLiteral("SC_SNAME"), QStringLiteral("Стенд %1").arg(i));
            EXPECT_TRUE(form.SaveStand()) << messages->texts().join(u'\n').toStdString();
            // The key is read after saving. Key i of the list belongs to stand С-(i+1).
            keys << form.Key();
        }
        // The placing leaves files and messages of its own. They are dropped so that whatever a
        // test finds afterwards comes from the group run.
        QDir(core::GetSpecialFolder(core::sfProgramTemp)).removeRecursively();
        messages->clear();
        return keys;
    }
    cad::TListStandForm* openList() { return testsupport::OpenStandList(*d2, *main, settings); }
    // Opens the list first, because the group form works on the list's query. The keys are the
    // comma-separated selection the list would hand over.
    std::unique_ptr<cad::TStandGUpdateForm> window(const QString& keys)
    {
        cad::TListStandForm* list = openList();
        EXPECT_TRUE(list);
        auto form = std::make_unique<cad::TStandGUpdateForm>();
        form->Setup(keys, list->ListQuery(), settings);
        return form;
    }
    // Writes all values within one edit and post, so the form sees a finished record. Fields that
    // are not named keep what they had, which is why tests with several cases reset theirs first.
    static void set(cad::TStandGUpdateForm& form, const QList<std::pair<const char*, QVariant>>& values)
    {
        data::MemDataSet* f = form.Filter();
        f->edit();
        for (const auto& [field, v] : values) f->setValue(QLatin1String(field), v);
        f->post();
    }
    // Walks the filter's result, which has to be open after a successful RunFilter. Keys are
    // sorted so that the order of rows does not matter, but duplicates are kept, so a stand
    // selected twice would fail the comparison.
    static QList<int> resultKeys(cad::TStandGUpdateForm& form)
    {
        QList<int> keys;
        db::Query* q = form.Result();
        for (q->first(); !q->eof(); q->next()) keys << q->field(QStringLiteral("SC_KEY_ID")).asInteger();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    QByteArray storedScheme(int layout = 41)
    {
        return value(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=:P1"), {layout}).toByteArray();
    }
    // Writes the scheme's bytes from the database to a file and has the script describe it as
    // JSON. The inserts come sorted by block name, so index i is the stand in block A-(42+i). With
    // a name given, the drawing is also kept among the test output.
    QJsonObject storedDrawing(const QString& keepAs = QString())
    {
        const QString file = dir.filePath(QStringLiteral("stored.dxf"));
        QFile f(file);
        // One file name is used for every reading within a test, so the earlier content has to be
        // cut off.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(storedScheme());
        f.close();
        if (!keepAs.isEmpty()) testsupport::KeepTestOutput(file, keepAs);
        return QJsonDocument::fromJson(testsupport::RunEzdxf(QString::fromUtf8(kGroupDrawing), file).toUtf8()).object();
    }
    QVariant standColumn(int key, const char* column)
    {
        return value(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM STAND WHERE SC_KEY_ID=:P1"),
                     {key});
    }
    // Rows are ordered by key, and tests address the columns by number: 1 is the handle, 2 and 3
    // the position, 4 the rotation, 5 and 6 type and state. A change to the statement has to keep
    // that order. The block name is left out, so changing it does not alter a row.
    QList<QVariantList> standRows()
    {
        QList<QVariantList> rows;
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT SC_KEY_ID, SC_BLOCKREF_HANDLE, SC_BLOCKREF_X, SC_BLOCKREF_Y, "
                                 "SC_BLOCKREF_ROTATION, SC_TYPE, SC_STATE FROM STAND ORDER BY SC_KEY_ID"));
        q->open();
        for (q->first(); !q->eof(); q->next()) {
            QVariantList row;
            // The count has to match the number of columns selected above.
            for (int i = 0; i < 7; ++i) row << q->field(i).asVariant();
            rows << row;
        }
        return rows;
    }
    // Counts the history rows of scheme 41 that carry the group run's own note, so files stored
    // for other reasons are not included.
    int historyRows()
    {
        return count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_TABLE='STAND_LAYOUT' AND TF_MASTER_ID=41 AND "
                                                                 "TF_NOTES='Групове оновлення атрибутів та штриховка'"));
    }
    testsupport::TempDir dir;
};

TEST_F(StandGroupUpdateTest, OpeningTicksSelectedForSeveralStandsAndFallsBackToTheFirstScheme)
{
    // The user's profile keeps the window's last filter.
    data::MemDataSet profile;
    // A profile in memory: one row whose memo "Ini" holds everything the window saves. The row has
    // to exist before the settings object is put over it.
    profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                          {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
    profile.createDataSet();
    profile.append();
    profile.post();
    td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    // Being declared after the dataset, this guard is destroyed before it, so the settings object
    // is freed while the row it writes to still exists. Windows declared later go before both and
    // can still save their filter.
    struct Free {
        TD1* session;
        ~Free() { session->FreeProfileIni(); }
    } free{td1.get()};
    // A saved filter with "Вибрані" off and a scheme that is gone.
    {
        // With nothing saved yet, even a single stand starts with "Вибрані" ticked and with the
        // first scheme. The window has a block of its own because its filter must have reached the
        // profile before the next window reads it.
        auto form = window(QStringLiteral("1"));
        EXPECT_EQ(form->Filter()->asInteger(QStringLiteral("F_SELECTED")), -1);
        EXPECT_EQ(form->Filter()->asInteger(QStringLiteral("SET_F_LAYOUT_ID")), 41);
        set(*form, {{"F_SELECTED", 0}, {"F_NODOG", -1}, {"SET_F_LAYOUT_ID", 999}});
    }
    auto one = window(QStringLiteral("1"));
    // For one stand the saved choice is respected: F_SELECTED stays 0.
    EXPECT_EQ(one->Filter()->asInteger(QStringLiteral("F_SELECTED")), 0);
    EXPECT_EQ(one->Filter()->asInteger(QStringLiteral("F_NODOG")), -1);
    EXPECT_EQ(one->Filter()->asInteger(QStringLiteral("SET_F_LAYOUT_ID")), 41);   // "Зал А" comes first
    one.reset();
    auto several = window(QStringLiteral("1,2"));
    // Two keys override the saved 0, since a list of several stands is taken as meant; the other
    // saved conditions are kept, as F_NODOG shows.
    EXPECT_EQ(several->Filter()->asInteger(QStringLiteral("F_SELECTED")), -1);
    EXPECT_EQ(several->Filter()->asInteger(QStringLiteral("F_NODOG")), -1);
    // The hatch group shows only while "Додати штриховку" is ticked.
    several->show();
    EXPECT_TRUE(several->HatchGroup()->isHidden());
    set(*several, {{"SET_HATCH", -1}});
    // Compare with the check before the tick: the group follows the field while the window is
    // open.
    EXPECT_FALSE(several->HatchGroup()->isHidden());
}

TEST_F(StandGroupUpdateTest, IncompleteFilterNamesWhatIsMissingAndRunsNothing)
{
    // A single window serves all cases, so each one first clears the conditions ticked by those
    // before it.
    auto form = window(QStringLiteral("1"));
    // Every case ticks a condition or a change and leaves out the choice that goes with it, with
    // the message the user should get.
    const struct {
        QList<std::pair<const char*, QVariant>> values;
        const char* message;
    } cases[] = {
        {{{"F_MYFIRM_STAND", -1}}, "Виберіть \"Нашу фірму\""},
        {{{"F_MYFIRM_SCHET", -1}}, "Виберіть \"Нашу фірму\""},
        {{{"F_ZAKAZ_DOG", -1}}, "Виберіть \"Замовлення\""},
        {{{"F_ZAKAZ_SCHET", -1}}, "Виберіть \"Замовлення\""},
        {{{"F_FORMA", -1}}, "Виберіть \"Тип форми\" або \"Стан\""},
        {{{"SET_HATCH", -1}}, "Виберіть \"Штриховку\""},
        // The last missing choice is the one told.
        {{{"F_MYFIRM_DOG", -1}, {"SET_HATCH", -1}}, "Виберіть \"Штриховку\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        set(*form, {{"F_MYFIRM_STAND", 0}, {"F_MYFIRM_SCHET", 0}, {"F_MYFIRM_DOG", 0}, {"F_ZAKAZ_DOG", 0},
                    {"F_ZAKAZ_SCHET", 0}, {"F_FORMA", 0}, {"SET_HATCH", 0}});
        set(*form, c.values);
        messages->clear();
        // The refusal comes before the query: RunFilter returns false and the result stays closed.
        EXPECT_FALSE(form->RunFilter());
        // The whole list is compared, so a second message would fail the test just as a wrong one
        // would.
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_FALSE(form->Result()->isOpen());
    }
}

// Inserts stands, links and document lines straight into the tables, so conditions can be tested
// without drawing anything. These stands have no block in the scheme, which limits them to the
// filter and to changes of type and state.
class StandFilterTest : public StandGroupUpdateTest {
protected:
    // Dated today and attached to template 31. An active value of -1 means placed in the scheme, 0
    // not placed.
    void stand(int key, int layout, int active, int firm)
    {
        insert(QStringLiteral("STAND"),
               {QStringLiteral("SC_KEY_ID"), QStringLiteral("SC_NUMBER"), QStringLiteral("SC_SNAME"),
                QStringLiteral("SC_DDATE"), QStringLiteral("SC_MF_ID"), QStringLiteral("SC_LAYOUT_ID"),
                QStringLiteral("SC_TEMPLATE_ID"), QStringLiteral("SC_ACTIVE"), QStringLiteral("SC_IS_DELETED")},
               {key, QString::number(key), QStringLiteral("С%1").arg(key), QDate::currentDate(), firm, layout, 31, active, 0});
    }
    // One row of TBL_SLAVE: the project is the master of its stands and documents, and a contract
    // can in turn be the master of a form.
    void link(int key, const char* master, int masterId, const char* slave, int slaveId)
    {
        insert(QStringLiteral("TBL_SLAVE"),
               {QStringLiteral("TS_KEY_ID"), QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
               {key, QLatin1String(master), masterId, QLatin1String(slave), slaveId});
    }
    void line(int key, const char* table, int doc, int zakazKey, int order)
    {
        insert(QStringLiteral("DOC_TOVAR"), {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")},
               {key, QLatin1String(table), doc});
        insert(QStringLiteral("ZAKAZ"),
               {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID"),
                QStringLiteral("Z_ZAKAZ_DEF_ID"), QStringLiteral("Z_IS_TEMPLATE")},
               {zakazKey, QStringLiteral("DOC_TOVAR"), key, order, 0});
    }
};

TEST_F(StandFilterTest, EachConditionSelectsItsStands)
{
    // Stand 1: project 601 (own firm 101) with a contract in debt (order 77), a paid invoice
    // (order 78), an active offer and a "Форма" of type 911 in state 912 under the contract.
    // Stand 2: project 602 (own firm 102) with a paid contract of own firm 102, nothing else.
    // Stand 3 (own firm 102): no project. Stand 4 is of another scheme, stand 5 inactive.
    stand(1, 41, -1, 101);
    // The stand's own firm is 101 while its project and contract belong to 102, so the conditions
    // on the three firms give different answers.
    stand(2, 41, -1, 101);
    stand(3, 41, -1, 102);
    stand(4, 42, -1, 101);
    stand(5, 41, 0, 101);
    for (const auto& [key, firm] : {std::pair{601, 101}, std::pair{602, 102}})
        insert(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_MF_ID")}, {key, firm});
    link(701, "PROEKT", 601, "STAND", 1);
    link(702, "PROEKT", 602, "STAND", 2);
    // Stand 5 shares project 601 with stand 1 and would meet the same conditions; being inactive,
    // it must stay out of every result.
    link(709, "PROEKT", 601, "STAND", 5);
    const QStringList dogFields{QStringLiteral("D_KEY_ID"), QStringLiteral("D_MF_ID"), QStringLiteral("D_TOTAL"),
                                QStringLiteral("D_IS_DELETED"), QStringLiteral("D_IS_OFFER"), QStringLiteral("D_IS_TEMPLATE")};
    // The third value, D_TOTAL, is what the debt conditions look at: 150 leaves contract 801 in
    // debt, 0 makes contract 802 a paid one.
    insert(QStringLiteral("DOG"), dogFields, {801, 101, 150.0, 0, 0, 0});
    insert(QStringLiteral("DOG"), dogFields, {802, 102, 0.0, 0, 0, 0});
    // The invoice has no debt, so it counts as paid, while the contract of the same project does
    // not.
    insert(QStringLiteral("SCHET"),
           {QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_TOTAL_DEBT"), QStringLiteral("S_IS_DELETED"),
            QStringLiteral("S_IS_OFFER"), QStringLiteral("S_IS_TEMPLATE")},
           {811, 101, 0.0, 0, 0, 0});
    insert(QStringLiteral("OFFER"),
           {QStringLiteral("OF_KEY_ID"), QStringLiteral("OF_IS_DELETED"), QStringLiteral("OF_IS_TEMPLATE"), QStringLiteral("OF_ACTIVE")},
           {821, 0, 0, -1});
    insert(QStringLiteral("FORMA"),
           {QStringLiteral("FR_KEY_ID"), QStringLiteral("FR_TYPE"), QStringLiteral("FR_STATE"), QStringLiteral("FR_IS_DELETED"),
            QStringLiteral("FR_IS_TEMPLATE"), QStringLiteral("FR_ACTIVE")},
           {831, 911, 912, 0, 0, -1});
    link(711, "PROEKT", 601, "DOG", 801);
    link(712, "PROEKT", 601, "SCHET", 811);
    link(713, "PROEKT", 601, "OFFER", 821);
    // Form 831 hangs both under the contract and directly under the project. Stand 1 must
    // nevertheless be selected once.
    link(714, "DOG", 801, "FORMA", 831);
    link(715, "PROEKT", 601, "FORMA", 831);
    link(716, "PROEKT", 602, "DOG", 802);
    // Order 77 is on the contract and 78 on the invoice, so each can be looked for in the wrong
    // kind of document.
    line(841, "DOG", 801, 851, 77);
    line(842, "SCHET", 811, 852, 78);

    auto form = window(QStringLiteral("1,3"));
    // Returns every condition to off and the scheme to 41 before each case. Choices such as
    // STAND_MYFIRM_ID keep their last value, which has no effect while the condition is not
    // ticked.
    const QList<std::pair<const char*, QVariant>> off = {
        {"F_ALL", 0},          {"F_SELECTED", 0},      {"F_MYFIRM_STAND", 0}, {"F_MYFIRM_PROEKT", 0},
        {"F_MYFIRM_DOG", 0},   {"F_MYFIRM_SCHET", 0},  {"F_ZAKAZ_DOG", 0},    {"F_ZAKAZ_SCHET", 0},
        {"F_DOGDEBT", 0},      {"F_SCHETDEBT", 0},     {"F_NODOG", 0},        {"F_NOSCHET", 0},
        {"F_NOOFFER", 0},      {"F_DOGPAID", 0},       {"F_SCHETPAID", 0},    {"F_OFFERACTIVE", 0},
        {"F_FORMA", 0},        {"FORMA_TYPE_ID", 0},   {"FORMA_STATE_ID", 0}, {"SET_F_LAYOUT_ID", 41}};
    // With nothing ticked the result is still limited to active stands of the chosen scheme: 1, 2
    // and 3. "Paid" needs a document to exist, so stand 3 without a contract is not among the paid
    // ones. Ticked conditions must all hold: the selection {1, 3} and no invoice {2, 3} leave
    // stand 3.
    const struct {
        const char* name;
        QList<std::pair<const char*, QVariant>> values;
        QList<int> stands;
    } cases[] = {
        {"nothing ticked", {}, {1, 2, 3}},
        {"all", {{"F_ALL", -1}}, {1, 2, 3}},
        {"selected", {{"F_SELECTED", -1}}, {1, 3}},
        {"other scheme", {{"SET_F_LAYOUT_ID", 42}}, {4}},
        {"own firm of the stand", {{"F_MYFIRM_STAND", -1}, {"STAND_MYFIRM_ID", 102}}, {3}},
        {"own firm of the project", {{"F_MYFIRM_PROEKT", -1}, {"PROEKT_MYFIRM_ID", 101}}, {1}},
        {"own firm in a contract", {{"F_MYFIRM_DOG", -1}, {"DOG_MYFIRM_ID", 102}}, {2}},
        {"own firm in an invoice", {{"F_MYFIRM_SCHET", -1}, {"SCHET_MYFIRM_ID", 101}}, {1}},
        {"order of a contract", {{"F_ZAKAZ_DOG", -1}, {"ZAKAZ_DOG_ID", 77}}, {1}},
        {"order of a contract, the invoice's", {{"F_ZAKAZ_DOG", -1}, {"ZAKAZ_DOG_ID", 78}}, {}},
        {"order of an invoice", {{"F_ZAKAZ_SCHET", -1}, {"ZAKAZ_SCHET_ID", 78}}, {1}},
        {"contract with debt", {{"F_DOGDEBT", -1}}, {1}},
        {"invoice with debt", {{"F_SCHETDEBT", -1}}, {}},
        {"no contract", {{"F_NODOG", -1}}, {3}},
        {"no invoice", {{"F_NOSCHET", -1}}, {2, 3}},
        {"no offer", {{"F_NOOFFER", -1}}, {2, 3}},
        {"contracts paid", {{"F_DOGPAID", -1}}, {2}},
        {"invoices paid", {{"F_SCHETPAID", -1}}, {1}},
        {"offer active", {{"F_OFFERACTIVE", -1}}, {1}},
        {"form of the type", {{"F_FORMA", -1}, {"FORMA_TYPE_ID", 911}}, {1}},
        {"form in the state", {{"F_FORMA", -1}, {"FORMA_STATE_ID", 912}}, {1}},
        {"form of the type in another state", {{"F_FORMA", -1}, {"FORMA_TYPE_ID", 911}, {"FORMA_STATE_ID", 913}}, {}},
        {"two conditions together", {{"F_SELECTED", -1}, {"F_NOSCHET", -1}}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(*form, off);
        set(*form, c.values);
        messages->clear();
        // An assertion, because the result can be read only when the filter has run; the messages
        // tell why it did not.
        ASSERT_TRUE(form->RunFilter()) << messages->texts().join(u'\n').toStdString();
        EXPECT_EQ(resultKeys(*form), c.stands);
    }
}

TEST_F(StandFilterTest, OnlyIntegersOfTheSelectionReachTheStatement)
{
    for (int k = 1; k <= 3; ++k) stand(k, 41, -1, 101);
    // Split at the comma this gives "1" and "2) OR (1=1". The second part is no integer and is
    // dropped whole, without saving the 2 at its start.
    auto form = window(QStringLiteral("1,2) OR (1=1"));
    EXPECT_EQ(form->SelectedKeys(), QStringLiteral("1"));
    set(*form, {{"F_SELECTED", -1}});
    ASSERT_TRUE(form->RunFilter());
    // Three stands would match without the selection, so a single key shows that the statement was
    // limited to the cleaned list.
    EXPECT_EQ(resultKeys(*form), QList<int>{1});
}

TEST_F(StandFilterTest, TypeAndStateAloneUpdateTheRowsWithoutTheScheme)
{
    for (int k = 1; k <= 3; ++k) stand(k, 41, -1, 101);
    // Another user holds the scheme and no CAD program is there: neither is asked for.
    td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {41},
                      {QStringLiteral("SL_LOCKED"), QStringLiteral("SL_USERNAME")}, {-1, QStringLiteral("Петро")}, true,
                      false);
    // No program has this name, so an attempt to start one would show up as a message.
    settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Немає такої"));
    const QByteArray before = storedScheme();
    auto form = window(QStringLiteral("1,2"));
    set(*form, {{"F_SELECTED", -1}, {"SET_STAND_TYPE_ID", 903}, {"SET_STAND_STATE_ID", 904}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    // This kind of change ends without any message, not even the count a run over the drawing
    // gives.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    for (int k : {1, 2}) {
        EXPECT_EQ(standColumn(k, "SC_TYPE").toInt(), 903) << k;
        EXPECT_EQ(standColumn(k, "SC_STATE").toInt(), 904) << k;
    }
    // Stand 3 lies in the same scheme but not in the selection, so its row must be as it was
    // inserted, with no type.
    EXPECT_TRUE(standColumn(3, "SC_TYPE").isNull());
    EXPECT_EQ(storedScheme(), before);
    // The other user's name is still on the scheme: the lock was neither taken over nor released.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_USERNAME FROM STAND_LAYOUT WHERE SL_KEY_ID=41")).toString(),
              QStringLiteral("Петро"));
    // The result shows the name of type 903, so its rows were read again after the update.
    EXPECT_EQ(form->Result()->field(QStringLiteral("SC_TYPETP_SNAME")).asString(), QStringLiteral("Кутовий"));
}

TEST_F(StandFilterTest, FailedTypeOrStateUpdateIsRolledBackAndTold)
{
    for (int k = 1; k <= 2; ++k) stand(k, 41, -1, 101);
    // The database refuses the state of stand 2.
    td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION TEST_NO_STATE 'Стан не дозволено'"), {}, {}, true);
    // The trigger lets stand 1 and the new type pass and stops just the state of stand 2. Part of
    // the work can therefore be done by the time of the error, which is what the rollback has to
    // undo.
    td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_STAND_STATE FOR STAND BEFORE UPDATE AS BEGIN "
                                      "IF (NEW.SC_KEY_ID = 2 AND NEW.SC_STATE = 904) THEN EXCEPTION TEST_NO_STATE; END"),
                       {}, {}, true);
    auto form = window(QStringLiteral("1,2"));
    set(*form, {{"F_SELECTED", -1}, {"SET_STAND_TYPE_ID", 903}, {"SET_STAND_STATE_ID", 904}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    ASSERT_FALSE(messages->texts().isEmpty());
    // The text raised by the database has to reach the user.
    EXPECT_TRUE(messages->texts().join(u'\n').contains(QStringLiteral("Стан не дозволено")))
        << messages->texts().join(u'\n').toStdString();
    // Both stands are checked for both fields: had anything been committed on its own, stand 1 or
    // the type would show it.
    for (int k : {1, 2}) {
        EXPECT_TRUE(standColumn(k, "SC_TYPE").isNull()) << k;
        EXPECT_TRUE(standColumn(k, "SC_STATE").isNull()) << k;
    }
}

TEST_F(StandGroupUpdateTest, NewValuesAndTextsAreStoredWithTheBackupAndHistory)
{
    const QList<int> keys = placeThreeStands();
    // Taken after the placing, so it is the drawing the run starts from and the one the backup
    // must hold.
    const QByteArray before = storedScheme();
    // The template changes after the stands were placed. Their blocks keep the old value and text
    // until the run brings them up to date.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND_ATT SET SA_VALUE='Новий _СтендНомер_' WHERE SA_KEY_ID=3101"), {}, {},
                       true);
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND_TEMPLATE SET ST_MTEXT_VALUE='Оновлено _СтендНомер_' WHERE ST_KEY_ID=31"),
                       {}, {}, true);
    // All files are counted, whatever their note, so that a row stored under another note would be
    // noticed too.
    const int historyBefore = count(QStringLiteral("TBL_FILES"));
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_ATT_UPDATE", -1}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    // One message with the count of stands done; no part about failures.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Оброблено записів: 3")});
    EXPECT_TRUE(form->ErrorLog()->toPlainText().isEmpty()) << form->ErrorLog()->toPlainText().toStdString();
    const QJsonArray inserts = storedDrawing(QStringLiteral("stand-group-update/values-and-texts.dxf"))[u"inserts"].toArray();
    ASSERT_EQ(inserts.size(), 3);
    // The inserts are sorted by block name, so index 0 is A-42 with stand С-1, and its attribute
    // should read "Новий С-1".
    for (int i = 0; i < 3; ++i) {
        const QJsonObject in = inserts[i].toObject();
        EXPECT_EQ(in[u"attribs"].toObject()[u"NOMER"].toString(), QStringLiteral("Новий С-%1").arg(i + 1));
        EXPECT_EQ(in[u"mtexts"].toArray(), QJsonArray{QStringLiteral("Оновлено С-%1").arg(i + 1)});
    }
    // The drawing before the run: the ".bak" beside the working copy and, with history on,
    // among the scheme's files with the note.
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    // The backup lies beside the working copy with the scheme's name and the ending ".bak", and
    // has to match the earlier drawing byte for byte.
    EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("Зал А.bak"))), before);
    EXPECT_EQ(historyRows(), 1);
    // Exactly one row more in total, so the run stored the earlier drawing once and nothing else.
    EXPECT_EQ(count(QStringLiteral("TBL_FILES")), historyBefore + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_NOTES='Групове оновлення атрибутів та штриховка'"))
                  .toByteArray(),
              before);
    // The run took the scheme's lock for itself and has to give it back when it ends.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=41")).toInt(), 0);
    EXPECT_FALSE(form->Busy());
}

TEST_F(StandGroupUpdateTest, RebuiltBlocksTakeTheTemplatesDefinitionsAndTheirInstancesNewHandles)
{
    const QList<int> keys = placeThreeStands();
    // The first stand was turned by 30° in the scheme.
    {
        const QString file = dir.filePath(QStringLiteral("turned.dxf"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(storedScheme());
        f.close();
        // A-42 is the first stand's block, as the generator was set to 41. The rotation is changed
        // in the stored drawing itself, as if the user had turned the stand in the CAD program.
        testsupport::RunEzdxf(QStringLiteral("doc = ezdxf.readfile(sys.argv[1])\n"
                                             "[e for e in doc.modelspace().query('INSERT') if e.dxf.name == 'A-42'][0]"
                                             ".dxf.rotation = 30\n"
                                             "doc.saveas(sys.argv[1])\n"),
                              file);
        td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {41}, {QStringLiteral("SL_FILE")},
                          {readAll(file)}, true, false);
    }
    // Holds the handles from before the rebuild, which the new ones are compared with.
    const QList<QVariantList> before = standRows();
    // The one attribute gets another tag and value, so the definition NOMER in the existing blocks
    // no longer belongs to the template.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND_ATT SET SA_TAG='NAZVA', SA_VALUE='_СтендНазва_' WHERE SA_KEY_ID=3101"),
                       {}, {}, true);
    // A second attribute that the template's drawing does not contain; its row brings the point
    // and the height a definition needs.
    insert(QStringLiteral("STAND_ATT"),
           {QStringLiteral("SA_KEY_ID"), QStringLiteral("SA_MASTER_TABLE"), QStringLiteral("SA_MASTER_ID"),
            QStringLiteral("SA_TAG"), QStringLiteral("SA_VALUE"), QStringLiteral("SA_POINT_X"), QStringLiteral("SA_POINT_Y"),
            QStringLiteral("SA_POINT_Z"), QStringLiteral("SA_HEIGHT")},
           {3102, QStringLiteral("STAND_TEMPLATE"), 31, QStringLiteral("KOD"), QStringLiteral("К-_СтендНомер_"), 100.0,
            400.0, 0.0, 200.0});
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_ATT_BLOCK_UPDATE", -1}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Оброблено записів: 3")})
        << form->ErrorLog()->toPlainText().toStdString();
    const QJsonArray inserts = storedDrawing(QStringLiteral("stand-group-update/rebuilt-blocks.dxf"))[u"inserts"].toArray();
    ASSERT_EQ(inserts.size(), 3);
    const QList<QVariantList> after = standRows();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject in = inserts[i].toObject();
        // The tags come sorted, so this is the full set: both new definitions are there and the
        // old NOMER has gone.
        EXPECT_EQ(in[u"attdefs"].toArray(), (QJsonArray{QStringLiteral("KOD"), QStringLiteral("NAZVA")}));
        // The value "К-_СтендНомер_" with number С-1 gives "К-С-1": the new instance has its
        // values filled in, not just the definitions.
        EXPECT_EQ(in[u"attribs"].toObject()[u"KOD"].toString(), QStringLiteral("К-С-%1").arg(i + 1));
        EXPECT_DOUBLE_EQ(in[u"x"].toDouble(), 10000.0 * (i + 1));
        EXPECT_DOUBLE_EQ(in[u"y"].toDouble(), 20000.0);
        // The first stand keeps its 30 degrees through the rebuild and the others stay at 0. A
        // small tolerance allows for the angle being converted on the way.
        EXPECT_NEAR(in[u"rotation"].toDouble(), i == 0 ? 30.0 : 0.0, 1e-9);
        // The stand row holds the new instance's handle, at the same place.
        EXPECT_EQ(after[i][1].toString(), in[u"handle"].toString());
        // A changed handle shows that the old instance was replaced; the check above shows that
        // the stand row follows the new one. If it did not, later runs could not find the stand.
        EXPECT_NE(after[i][1].toString(), before[i][1].toString());
        // Replacing the instance must not move the stand in its row.
        EXPECT_DOUBLE_EQ(after[i][2].toDouble(), before[i][2].toDouble());
        EXPECT_DOUBLE_EQ(after[i][3].toDouble(), before[i][3].toDouble());
    }
}

// A stand whose "Блок - назва" names a block the scheme lacks cannot be inserted again: its
// instance stays where it was, the scheme is stored with every stand, and the message names
// the stand and the block.
TEST_F(StandGroupUpdateTest, RebuildOfAStandWhoseBlockIsMissingKeepsItsInstance)
{
    const QList<int> keys = placeThreeStands();
    // Just the name in the row is changed; the drawing still has block A-43 with its instance,
    // which is what must survive.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_BLOCK_NAME='НЕМАЄ' WHERE SC_KEY_ID=%1").arg(keys[1]), {}, {},
                       true);
    const QList<QVariantList> before = standRows();
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_ATT_BLOCK_UPDATE", -1}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    const QString text = messages->texts().first();
    // The failure lowers the first count and is told in a line of its own, with the details
    // following in the same message.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Оброблено записів: 2\r\nНе оброблено: 1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Стенд \"Стенд 2\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Блоку \"НЕМАЄ\" у схемі немає"))) << text.toStdString();
    // A stand that went through must not be named among the failures.
    EXPECT_FALSE(text.contains(QStringLiteral("Стенд \"Стенд 1\""))) << text.toStdString();
    const QJsonArray inserts = storedDrawing(QStringLiteral("stand-group-update/missing-block.dxf"))[u"inserts"].toArray();
    // Three inserts: the instance of stand 2 was not removed before it was known that a new one
    // could be made.
    ASSERT_EQ(inserts.size(), 3) << QJsonDocument(inserts).toJson().toStdString();
    const QList<QVariantList> after = standRows();
    // Stand 2 keeps its instance and its row; the others got new ones.
    EXPECT_EQ(after[1], before[1]);
    // Row and drawing still agree on the handle, so the stand can be found again once its block
    // name is put right.
    EXPECT_EQ(inserts[1].toObject()[u"handle"].toString(), before[1][1].toString());
    EXPECT_EQ(inserts[1].toObject()[u"name"].toString(), QStringLiteral("A-43"));
    for (int i : {0, 2}) {
        EXPECT_NE(after[i][1], before[i][1]) << i;
        EXPECT_EQ(inserts[i].toObject()[u"handle"].toString(), after[i][1].toString()) << i;
    }
}

TEST_F(StandGroupUpdateTest, TemplateWithoutAttributesLeavesItsBlocksAlone)
{
    const QList<int> keys = placeThreeStands();
    // Without attribute rows there is nothing to build new definitions from, and the ones in the
    // blocks would be lost if a rebuild went ahead.
    td1->ExecSqlParams(QStringLiteral("DELETE FROM STAND_ATT"), {}, {}, true);
    const QList<QVariantList> before = standRows();
    const QJsonArray insertsBefore = storedDrawing()[u"inserts"].toArray();
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_ATT_BLOCK_UPDATE", -1}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    // The stands count as done although nothing was changed for them.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Оброблено записів: 3")});
    EXPECT_EQ(standRows(), before);
    // The compared JSON includes the handles, so even an instance replaced by an identical one
    // would fail here.
    EXPECT_EQ(storedDrawing()[u"inserts"].toArray(), insertsBefore);
}

TEST_F(StandGroupUpdateTest, HatchesRenewedAddedAndTheirLayerCleared)
{
    const QList<int> keys = placeThreeStands();
    // Stand 1 now wants ANSI37; stand 2's hatch row is gone; stand 3 keeps ANSI31.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_HATCH_ID=52 WHERE SC_KEY_ID=%1").arg(keys[0]), {}, {}, true);
    // No row has key 59. Such a stand should keep the hatch it has, and the run should not count
    // it as a failure.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_HATCH_ID=59 WHERE SC_KEY_ID=%1").arg(keys[1]), {}, {}, true);
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_HATCH_UPDATE", -1}, {"SET_HATCH", -1}, {"SET_HATCH_ID", 52}, {"SET_HATCH_LAYER", "temp_hatch"},
                {"SET_HATCH_CLEAR", -1}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Оброблено записів: 3")})
        << form->ErrorLog()->toPlainText().toStdString();
    const QJsonObject drawing = storedDrawing(QStringLiteral("stand-group-update/hatches.dxf"));
    const QJsonArray inserts = drawing[u"inserts"].toArray();
    ASSERT_EQ(inserts.size(), 3);
    // Two changes are asked for at once. Renewing works inside each block with the stand's own
    // hatch, so stand 1 turns to ANSI37 and the others stay at ANSI31; adding puts separate
    // hatches of the chosen pattern on the layer, which the last check looks at.
    EXPECT_EQ(inserts[0].toObject()[u"hatches"].toArray(), QJsonArray{QStringLiteral("ANSI37")});
    EXPECT_EQ(inserts[1].toObject()[u"hatches"].toArray(), QJsonArray{QStringLiteral("ANSI31")});
    EXPECT_EQ(inserts[2].toObject()[u"hatches"].toArray(), QJsonArray{QStringLiteral("ANSI31")});
    // The line that was on the layer is gone; the three new hatches are all it holds.
    EXPECT_EQ(drawing[u"layers"].toObject()[u"temp_hatch"].toArray(),
              (QJsonArray{QStringLiteral("HATCH:ANSI37"), QStringLiteral("HATCH:ANSI37"), QStringLiteral("HATCH:ANSI37")}));
}

TEST_F(StandGroupUpdateTest, FindingInstancesReadsPositionsBackAndKeepsThoseWithoutOne)
{
    const QList<int> keys = placeThreeStands();
    // Stand 1's row lost its handle and position; stand 2's block has no instance.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_BLOCKREF_HANDLE='FFFF', SC_BLOCKREF_X=1 WHERE SC_KEY_ID=%1")
                           .arg(keys[0]),
                       {}, {}, true);
    // Read after stand 1's row was spoiled and before stand 2's block name changes. That name is
    // not among the columns, so stand 2's row can be compared as a whole.
    const QList<QVariantList> before = standRows();
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_BLOCK_NAME='НЕМАЄ' WHERE SC_KEY_ID=%1").arg(keys[1]), {}, {}, true);
    // The drawing is read before the run and supplies the true handles.
    const QJsonArray inserts = storedDrawing()[u"inserts"].toArray();
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_REF_FIND", -1}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    const QList<QVariantList> after = standRows();
    // With a handle that leads nowhere, the instance is found through the block name, and the row
    // gets its real handle back.
    EXPECT_EQ(after[0][1].toString(), inserts[0].toObject()[u"handle"].toString());
    // The false x of 1 is replaced by the place where the stand was put, 10000 for the first.
    EXPECT_DOUBLE_EQ(after[0][2].toDouble(), 10000.0);
    // Stand 2 has no instance to read from, so its last known handle and position are kept instead
    // of being emptied.
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
}

TEST_F(StandGroupUpdateTest, CancelAfterTheFirstStandStoresNothing)
{
    const QList<int> keys = placeThreeStands();
    const QByteArray scheme = storedScheme();
    // A visible change of the attribute, so the stored drawing would differ if the work on the
    // first stand had been saved.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND_ATT SET SA_VALUE='Новий' WHERE SA_KEY_ID=3101"), {}, {}, true);
    const QList<QVariantList> before = standRows();
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_ATT_UPDATE", -1}, {"SET_REF_FIND", -1}});
    QList<int> seen;
    // The signal comes in the middle of the run, after each stand, which makes it the place to act
    // as the user would during the work. The index counts from 0.
    QObject::connect(form.get(), &cad::TStandGUpdateForm::standDone, [&](int index) {
        seen << index;
        // Only "Відмінити" can be pressed while the run goes on.
        EXPECT_FALSE(form->Action("ApplyAction")->isEnabled());
        EXPECT_FALSE(form->Action("CloseAction")->isEnabled());
        ASSERT_TRUE(form->Action("CancelAction")->isEnabled());
        // Asks the run to stop; it ends before the next stand, which is why one index is seen
        // below.
        form->Action("CancelAction")->trigger();
    });
    messages->clear();
    form->Action("ApplyAction")->trigger();
    EXPECT_EQ(seen, QList<int>{0});
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Операція перервана користувачем")});
    // The first stand was already changed in the working copy. Neither that nor a position read
    // back may reach the database.
    EXPECT_EQ(storedScheme(), scheme);
    EXPECT_EQ(standRows(), before);
    EXPECT_EQ(historyRows(), 0);
    // A cancelled run also has to release the scheme, or nobody else could open it.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=41")).toInt(), 0);
    EXPECT_FALSE(form->Busy());
    // The button is usable again, so the user can start the same run once more.
    EXPECT_TRUE(form->Action("ApplyAction")->isEnabled());
}

TEST_F(StandGroupUpdateTest, DriverErrorOnOneStandIsReportedAndTheOthersAreDone)
{
    const QList<int> keys = placeThreeStands();
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND_ATT SET SA_VALUE='Новий _СтендНомер_' WHERE SA_KEY_ID=3101"), {}, {},
                       true);
    // Stand 2's instance handle points nowhere.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_BLOCKREF_HANDLE='FFFF' WHERE SC_KEY_ID=%1").arg(keys[1]), {}, {},
                       true);
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_ATT_UPDATE", -1}});
    messages->clear();
    form->Action("ApplyAction")->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    // The count comes first and the details follow on the next line, hence the line break in the
    // expected start.
    EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Оброблено записів: 2\r\n"))) << messages->texts()[0].toStdString();
    // The log in the window names the stand by its SC_SNAME, so the user can find it in the list.
    const QString report = form->ErrorLog()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("Стенд \"Стенд 2\""))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Стенд \"Стенд 1\""))) << report.toStdString();
    const QJsonArray inserts = storedDrawing()[u"inserts"].toArray();
    ASSERT_EQ(inserts.size(), 3);
    // Stands 1 and 3 have the new text, so the error on the one between them neither stopped the
    // run nor kept the scheme from being stored.
    EXPECT_EQ(inserts[0].toObject()[u"attribs"].toObject()[u"NOMER"].toString(), QStringLiteral("Новий С-1"));
    // Stand 2 keeps the text it was placed with.
    EXPECT_EQ(inserts[1].toObject()[u"attribs"].toObject()[u"NOMER"].toString(), QStringLiteral("№ С-2"));
    EXPECT_EQ(inserts[2].toObject()[u"attribs"].toObject()[u"NOMER"].toString(), QStringLiteral("Новий С-3"));
}

TEST_F(StandGroupUpdateTest, DrawingThatCannotBeWrittenIsNotStored)
{
    const QList<int> keys = placeThreeStands();
    const QByteArray scheme = storedScheme();
    const QList<QVariantList> before = standRows();
    auto form = window(QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]));
    set(*form, {{"SET_ATT_UPDATE", -1}, {"SET_REF_FIND", -1}});
    // The working copy's place taken by a folder once the run has begun.
    const QString copy = QDir(core::GetSpecialFolder(core::sfProgramTemp)).filePath(QStringLiteral("Зал А.dxf"));
    QObject::connect(form.get(), &cad::TStandGUpdateForm::standDone, [&](int index) {
        if (index != 0) return;
        // A folder takes the name of the working copy, with another folder inside so that it is
        // not empty and cannot be removed as a plain leftover. Writing the drawing then fails
        // after the stands have been worked through.
        QFile::remove(copy);
        QDir().mkpath(copy + QStringLiteral("/x"));
    });
    messages->clear();
    form->Action("ApplyAction")->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    // The details after this beginning depend on the system, so just the start is compared.
    EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Не вдалося записати схему"))) << messages->texts()[0].toStdString();
    EXPECT_EQ(storedScheme(), scheme);
    EXPECT_EQ(historyRows(), 0);
    // The positions read back belong to a drawing that was never stored, so they must not be
    // written either.
    EXPECT_EQ(standRows(), before);
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=41")).toInt(), 0);
    // The folder would otherwise stay in the shared temporary folder and block the working copy of
    // the next test.
    QDir(copy).removeRecursively();
}

TEST_F(StandGroupUpdateTest, RunsThatCannotStartLeaveTheSchemeAsItWas)
{
    const QList<int> keys = placeThreeStands();
    const QByteArray scheme = storedScheme();
    const QList<QVariantList> before = standRows();
    const QString all = QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]);
    // Each case arranges one obstacle and tells how it shows: a message, or an error thrown out of
    // ApplyChanges. With a null message just the number of messages is checked. The case that
    // deletes the drawing stands last, since nothing puts the drawing back afterwards.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* message;   // the start of the one message
        bool throws;
    } cases[] = {
        {"scheme held by another user",
         [&] {
             td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {41},
                               {QStringLiteral("SL_LOCKED"), QStringLiteral("SL_USERNAME")},
                               {-1, QStringLiteral("Петро")}, true, false);
         },
         nullptr, false},
        {"no CAD program",
         [&] { settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Немає такої")); },
         "Не вдалося запустити CAD програму Немає такої", false},
        {"scheme without a drawing",
         [&] { td1->ExecSqlParams(QStringLiteral("UPDATE STAND_LAYOUT SET SL_FILE=NULL WHERE SL_KEY_ID=41"), {}, {}, true); },
         "Файл відсутній!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Arranged before the window is made, so the obstacle is there from the beginning.
        c.arrange();
        auto form = window(all);
        set(*form, {{"SET_ATT_UPDATE", -1}, {"SET_REF_FIND", -1}});
        messages->clear();
        if (c.throws) {
            try {
                // Called directly and not through the action, so that the error reaches the test.
                // The failure on the next line is recorded if none is thrown.
                form->ApplyChanges();
                ADD_FAILURE() << "no error";
            } catch (const VedError& e) {
                EXPECT_EQ(e.text(), QString::fromUtf8(c.message));
            }
        } else {
            form->ApplyChanges();
            ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'\n').toStdString();
            if (c.message) EXPECT_EQ(messages->texts()[0], QString::fromUtf8(c.message));
        }
        EXPECT_EQ(standRows(), before);
        EXPECT_EQ(historyRows(), 0);
        // Checked after the thrown error as well: the form must leave its busy state on that way
        // out too.
        EXPECT_FALSE(form->Busy());
        EXPECT_TRUE(form->Action("ApplyAction")->isEnabled());
        // Only the other user's lock stays.
        const bool other = value(QStringLiteral("SELECT SL_USERNAME FROM STAND_LAYOUT WHERE SL_KEY_ID=41")).toString() ==
                           QStringLiteral("Петро");
        EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=41")).toInt(), other ? -1 : 0);
        // The other user's lock is taken away, or the next case would stop at it and never reach
        // its own obstacle. The drawing is compared just in the case that neither has this lock
        // nor deleted the drawing.
        if (other)
            td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {41},
                              {QStringLiteral("SL_LOCKED"), QStringLiteral("SL_USERNAME")}, {0, QString()}, true, false);
        else if (!c.throws)
            EXPECT_EQ(storedScheme(), scheme);
        // Puts the working program's name back for the next case; for the cases that did not
        // change it this makes no difference.
        settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
    }
}

TEST_F(StandGroupUpdateTest, TheStandListOpensTheWindowWithItsSelection)
{
    const QList<int> keys = placeThreeStands();
    cad::TListStandForm* list = openList();
    ASSERT_TRUE(list);
    list->Panel()->SelectAllRows();
    QAction* open = list->FindAction("GSetAttribStandAction");
    // Brings the actions up to date with the new selection; without it the enabled state could
    // still be the one from before the rows were selected.
    core::UpdateActions(list);
    ASSERT_TRUE(open->isEnabled());
    // Copied out of the window while it is open, because it is gone by the time the checks below
    // are made.
    QString selected;
    int selectedFlag = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TStandGUpdateForm*>(&dialog);
        EXPECT_TRUE(form);
        if (!form) return 0;
        selected = form->SelectedKeys();
        // Ticked by the window itself, as more than one stand was handed over.
        selectedFlag = form->Filter()->asInteger(QStringLiteral("F_SELECTED"));
        set(*form, {{"SET_ATT_UPDATE", -1}});
        form->Action("ApplyAction")->trigger();
        form->Action("CloseAction")->trigger();
        // The result that closing has set goes back to the list as the outcome of the dialog.
        return form->result();
    });
    messages->clear();
    // Returns after the runner has finished, so the whole run is over when the checks start.
    open->trigger();
    // Both key lists are sorted as text in the same way, because the order in which the list hands
    // over its rows is not part of the agreement.
    QStringList want;
    for (int k : keys) want << QString::number(k);
    QStringList got = selected.split(u',');
    got.sort();
    want.sort();
    EXPECT_EQ(got, want);
    EXPECT_EQ(selectedFlag, -1);
    // The run started from the list does all three stands and gives one message, as when the
    // window is opened directly.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Оброблено записів: 3")});
}

} // namespace
