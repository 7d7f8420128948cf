// The stand set-up over a real database: the stand template editor with its drawing and
// attribute rows, the stand hatch editor with its previews, the export configuration and
// the attribute value editor.
#include "DirectoryFixture.h"

#include "cad/automation/Registration.h"
#include "cad/automation/StandForms.h"
#include "cad/automation/StandTemplateForm.h"
#include "core/controls/DBControls.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/cad/Cad.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "core/data/ConstUnit.h"
#include "support/DesktopScope.h"
#include "support/PrivateFiles.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"
#include "platform/settings/CommonFolders.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A template drawing: one attribute definition in model space per tag.
void writeTemplateDrawing(const QString& path, const QStringList& tags)
{
    // The steps run in a fixed order: the drawing exists before layers and attribute definitions
    // go into it, and SaveDrawing comes last so that the file holds them all. ASSERT_TRUE returns
    // without a value when it fails, so this helper has to stay void.
    auto acad = TCad::Create(QStringLiteral("Ведарій CAD"));
    ASSERT_TRUE(acad->NewDrawing(path));
    ASSERT_TRUE(acad->CreateLayer(QStringLiteral("Контур")));
    ASSERT_TRUE(acad->CreateLayer(QStringLiteral("Штрихи")));
    data::MemDataSet rows;
    QList<data::FieldDef> defs;
    for (const char* name : {"SA_TAG", "SA_PROMPT", "SA_POINT_X", "SA_POINT_Y", "SA_POINT_Z"}) {
        data::FieldDef f;
        f.name = QString::fromLatin1(name);
        // The kind is derived from the column name: SA_POINT_X, SA_POINT_Y and SA_POINT_Z become
        // Float, while SA_TAG and SA_PROMPT become String. A new coordinate column needs the same
        // SA_POINT prefix to hold a number.
        f.kind = QByteArray(name).startsWith("SA_POINT") ? data::FieldKind::Float : data::FieldKind::String;
        f.size = 100;
        defs << f;
    }
    rows.setFieldDefs(defs);
    rows.createDataSet();
    // The step is added before the value is used, so the first tag stands at y = 200 and the
    // second at y = 400. No two definitions share an insertion point.
    double y = 0;
    for (const QString& tag : tags) {
        rows.append();
        rows.setValue(QStringLiteral("SA_TAG"), tag);
        rows.setValue(QStringLiteral("SA_PROMPT"), QStringLiteral("Підказка ") + tag);
        rows.setValue(QStringLiteral("SA_POINT_X"), 100.0);
        rows.setValue(QStringLiteral("SA_POINT_Y"), y += 200);
        rows.setValue(QStringLiteral("SA_POINT_Z"), 0.0);
        rows.post();
    }
    // The list is positional, with fourteen places: tag and prompt come first and the coordinates
    // take the seventh to ninth. An empty name marks a place for which the rows above have no
    // column, so these entries must not be removed to shorten the list.
    const QStringList fields{"SA_TAG", "SA_PROMPT", "", "", "", "", "SA_POINT_X", "SA_POINT_Y", "SA_POINT_Z",
                             "", "", "", "", ""};
    ASSERT_TRUE(acad->WriteModelAttributeDefs(&rows, fields));
    ASSERT_TRUE(acad->SaveDrawing(path));
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Works on the real stand tables: the tests drive a form, save it and then read the stored rows
// back with SQL instead of trusting the form's own data sets.
class StandSetupTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadAutomation();
        // The forms get the same CAD name that writeTemplateDrawing passes to TCad::Create, so the
        // drawings are written and read under one program name.
        settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
    }
    // Key 0 means a new template, which gets its owner PERIOD/1 only after OpenTemplate has run.
    // Any other key opens the stored row and must not pass through InitNewTemplate. The caller
    // owns the form, and a test that needs it closed ends its scope.
    std::unique_ptr<cad::TStandTemplateForm> openTemplate(int key)
    {
        auto form = std::make_unique<cad::TStandTemplateForm>();
        form->OpenTemplate(nullptr, key, settings);
        if (key == 0) form->InitNewTemplate(QStringLiteral("PERIOD"), 1);
        form->show();
        return form;
    }
    // Finds a child by its object name and yields null when no child has both that name and the
    // type T. Asking for QWidget reaches a control whatever its exact class.
    template <typename T> T* control(QWidget* form, const char* name)
    {
        return form->findChild<T*>(QLatin1String(name));
    }
    // The tags and values of a template's stored attribute rows, by tag.
    QStringList storedAttributes(int templateKey)
    {
        // The rows are counted first and then fetched one at a time, as value() is used here for a
        // single result. For i = 0 both markers become 1, giving ROWS 1 TO 1. Sorting by tag keeps
        // the pages of this loop stable. COALESCE matters because joining a null to a string gives
        // null: a FIRM row without a value reads "FIRM=", not an empty entry.
        QStringList out;
        const int n = count(QStringLiteral("STAND_ATT"),
                            QStringLiteral("SA_MASTER_TABLE='STAND_TEMPLATE' AND SA_MASTER_ID=%1").arg(templateKey));
        for (int i = 0; i < n; ++i)
            out << value(QStringLiteral("SELECT SA_TAG||'='||COALESCE(CAST(SA_VALUE AS VARCHAR(100)),'') FROM STAND_ATT "
                                        "WHERE SA_MASTER_ID=:P1 AND SA_MASTER_TABLE='STAND_TEMPLATE' ORDER BY SA_TAG "
                                        "ROWS %1 TO %1")
                             .arg(i + 1),
                         {templateKey})
                       .toString();
        return out;
    }
    // gtest builds a new fixture object for each test, so drawings with the same name in two tests
    // do not meet.
    testsupport::TempDir dir;
};

TEST_F(StandSetupTest, NewTemplateIsSavedWithItsDrawingAttributesAndSafePrefix)
{
    auto form = openTemplate(0);
    data::MemDataSet* r = form->Record();
    // The defaults of a new template. The flags use -1 for on and 0 for off, so the outline starts
    // switched on and the hatch switched off.
    EXPECT_EQ(r->asInteger(QStringLiteral("ST_SCALE_VALUE")), 1000);
    EXPECT_EQ(r->asInteger(QStringLiteral("ST_SNAP_VALUE")), 500);
    EXPECT_EQ(r->asInteger(QStringLiteral("ST_RECT_ADD")), -1);
    EXPECT_EQ(r->asInteger(QStringLiteral("ST_HATCH_ADD")), 0);

    const QString drawing = dir.filePath(QStringLiteral("Стенд 3x3.dxf"));
    writeTemplateDrawing(drawing, {QStringLiteral("NUM"), QStringLiteral("FIRM")});
    form->AddFile(drawing);
    // No name was typed, so the template takes the drawing's file name, extension included.
    EXPECT_EQ(r->asString(QStringLiteral("ST_SNAME")), QStringLiteral("Стенд 3x3.dxf"));
    // One row for each attribute definition in the drawing, here NUM and FIRM.
    ASSERT_EQ(form->AttribDS()->recordCount(), 2);
    // The outline layers come from the drawing.
    QStringList layers;
    for (int i = 0; i < form->RectLayerBox()->count(); ++i) layers << form->RectLayerBox()->itemText(i);
    EXPECT_EQ(layers, (QStringList{QStringLiteral("0"), QStringLiteral("Контур"), QStringLiteral("Штрихи")}));

    // Scales 0, -5 and 50 000 are refused at the field; the scale stays 1000.
    auto* scale = control<TDBEdit>(form.get(), "ScaleDBEdit");
    for (const char* typed : {"0", "-5", "50000"}) {
        // Cleared on each pass, so the comparison with a one-entry list proves that this entry
        // alone raised exactly one message.
        messages->clear();
        testsupport::retypeText(scale, QString::fromLatin1(typed));
        // Hands the typed text to the record at once, so the checks that follow see the outcome of
        // this entry.
        scale->UpdateRecord();
        EXPECT_EQ(r->asInteger(QStringLiteral("ST_SCALE_VALUE")), 1000) << typed;
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Масштаб блоку має бути цілим числом від 1 до 46340")})
            << typed;
    }
    messages->clear();
    auto* snap = control<TDBEdit>(form.get(), "SnapDBEdit");
    testsupport::retypeText(snap, QStringLiteral("0"));
    snap->UpdateRecord();
    EXPECT_EQ(r->asInteger(QStringLiteral("ST_SNAP_VALUE")), 500);
    EXPECT_EQ(messages->texts().size(), 1);
    messages->clear();
    // The upper limit named in the message is itself allowed: 46340 is taken without being turned
    // back to 1000.
    testsupport::retypeText(scale, QStringLiteral("46340"));
    scale->UpdateRecord();
    EXPECT_EQ(r->asInteger(QStringLiteral("ST_SCALE_VALUE")), 46340);

    // Switching the outline off disables the hatch and text settings and keeps their values.
    r->edit();
    // The hatch is switched on and given a layer before the outline goes off. The stored -1 and
    // layer name can then show that disabling the controls did not reset the fields behind them.
    r->setValue(QStringLiteral("ST_HATCH_ADD"), -1);
    r->setValue(QStringLiteral("ST_HATCH_LAYER"), QStringLiteral("Штрихи"));
    r->setValue(QStringLiteral("ST_RECT_ADD"), 0);
    for (const char* name : {"HatchAddDBCheckBox", "HatchLayerDBComboBox", "MTextAddDBCheckBox", "MTextValueDBMemo",
                             "MTextGroupBox"})
        EXPECT_FALSE(control<QWidget>(form.get(), name)->isEnabled()) << name;
    // The outline's own layer box stays usable although the outline is off; only the settings that
    // depend on the outline are locked.
    EXPECT_TRUE(control<QWidget>(form.get(), "RectLayerDBComboBox")->isEnabled());
    // A prefix with characters that saving replaces: the blank becomes an underscore and the slash
    // a hyphen, so "A b/c" is stored as "A_b-c".
    r->setValue(QStringLiteral("ST_PREFIX"), QStringLiteral("A b/c"));
    // The test calls no post() first, so the stored values below also show that SaveTemplate takes
    // in the edit still open on the record.
    ASSERT_TRUE(form->SaveTemplate()) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    // The newest template is found by the highest key, which relies on new rows getting larger
    // keys than the existing ones.
    const int key = value(QStringLiteral("SELECT MAX(ST_KEY_ID) FROM STAND_TEMPLATE")).toInt();
    // The columns are joined into one string so that a single comparison covers them. A null in
    // any of them would make the whole result null, so the match also proves that all six are
    // filled.
    EXPECT_EQ(value(QStringLiteral("SELECT ST_PREFIX||'/'||ST_HATCH_ADD||'/'||ST_HATCH_LAYER||'/'||ST_RECT_ADD||'/'||"
                                   "ST_MASTER_TABLE||'/'||ST_MASTER_ID FROM STAND_TEMPLATE WHERE ST_KEY_ID=:P1"),
                    {key})
                  .toString(),
              QStringLiteral("A_b-c/-1/Штрихи/0/PERIOD/1"));
    // FIRM comes before NUM because the query sorts by tag, although the drawing defines NUM
    // first. Both rows are stored even though no value was given.
    EXPECT_EQ(storedAttributes(key), (QStringList{QStringLiteral("FIRM="), QStringLiteral("NUM=")}));
}

TEST_F(StandSetupTest, OpeningFollowsTheDrawingsAttributesAndACopyIsANewTemplate)
{
    const QString drawing = dir.filePath(QStringLiteral("t.dxf"));
    writeTemplateDrawing(drawing, {QStringLiteral("NUM"), QStringLiteral("FIRM")});
    {
        auto form = openTemplate(0);
        form->AddFile(drawing);
        // The values the user gives the attributes.
        data::MemDataSet* a = form->AttribDS();
        // Each value is built from its own tag, giving "{NUM}" and "{FIRM}". A value that later
        // turns up under the wrong tag, or is lost, is then visible at once.
        for (a->first(); !a->eof(); a->next()) {
            a->edit();
            a->setValue(QStringLiteral("SA_VALUE"), QStringLiteral("{") + a->asString(QStringLiteral("SA_TAG")) + "}");
            a->post();
        }
        ASSERT_TRUE(form->SaveTemplate());
    }
    // The first form is already destroyed here, so the change below is made to a template that no
    // editor of this test holds open.
    const int key = value(QStringLiteral("SELECT MAX(ST_KEY_ID) FROM STAND_TEMPLATE")).toInt();
    // The stored drawing gains AREA and loses FIRM.
    const QString changed = dir.filePath(QStringLiteral("changed.dxf"));
    writeTemplateDrawing(changed, {QStringLiteral("NUM"), QStringLiteral("AREA")});
    // The drawing is replaced directly in the table, past the editor, so that the stored attribute
    // rows no longer match it. The commit has to come before the template is opened again, or the
    // form could still read the old drawing.
    D1->StartWrite();
    D1->WriteQuery().setSql(QStringLiteral("UPDATE STAND_TEMPLATE SET ST_FILE=:F WHERE ST_KEY_ID=:K"));
    D1->WriteQuery().setParamBlob(QStringLiteral("F"), fileBytes(changed));
    D1->WriteQuery().setParam(QStringLiteral("K"), key);
    D1->WriteQuery().exec();
    D1->CommitWrite();
    {
        // Opening matches the stored rows to the tags in the drawing: FIRM is dropped, AREA is
        // added without a value, and NUM keeps "{NUM}" because its tag is in both.
        auto form = openTemplate(key);
        QStringList rows;
        data::MemDataSet* a = form->AttribDS();
        for (a->first(); !a->eof(); a->next())
            rows << a->asString(QStringLiteral("SA_TAG")) + QLatin1Char('=') + a->asString(QStringLiteral("SA_VALUE"));
        // Sorted because the order of the rows in the form is not what is being checked.
        rows.sort();
        EXPECT_EQ(rows, (QStringList{QStringLiteral("AREA="), QStringLiteral("NUM={NUM}")}));
        ASSERT_TRUE(form->SaveTemplate());
    }
    // Read from the table after the save, so the removed row must be gone there too and not just
    // from the form.
    EXPECT_EQ(storedAttributes(key), (QStringList{QStringLiteral("AREA="), QStringLiteral("NUM={NUM}")}));
    {
        // A drawing that did not change leaves the rows as they were read.
        auto same = openTemplate(key);
        // Matching the rows to an unchanged drawing must not mark them as edited, or merely
        // opening a template would leave changes to save.
        EXPECT_FALSE(same->AttribDS()->hasChanges());
    }

    // A copy through the period settings' editor: the keys emptied, saved as a new template.
    std::unique_ptr<framework::SetupEditor> editor =
        framework::CreateSetupEditor(QStringLiteral("TStandTemplateForm"), nullptr);
    // The editor is created by its registered name, and null would mean that the name is unknown.
    // This part only checks that it opens the template and offers two data sets; the copy itself
    // is made below by a separate form on the same key.
    ASSERT_TRUE(editor);
    editor->Open(nullptr, key, settings);
    const QList<data::MemDataSet*> sets = editor->DataSets();
    ASSERT_EQ(sets.size(), 2);
    auto form = openTemplate(key);
    // MakeCopy works on the opened form and nothing is checked until SaveTemplate, which has to
    // insert under a new key instead of updating the source.
    form->MakeCopy();
    ASSERT_TRUE(form->SaveTemplate()) << messages->texts().join(u'|').toStdString();
    const int copy = value(QStringLiteral("SELECT MAX(ST_KEY_ID) FROM STAND_TEMPLATE")).toInt();
    EXPECT_NE(copy, key);
    EXPECT_EQ(storedAttributes(copy), (QStringList{QStringLiteral("AREA="), QStringLiteral("NUM={NUM}")}));
    // The source still has both of its rows, so the copy received rows of its own and did not take
    // over the originals.
    EXPECT_EQ(storedAttributes(key).size(), 2);
}

TEST_F(StandSetupTest, TemplateReadingShowsTheDriversErrors)
{
    auto form = openTemplate(0);
    const QString broken = dir.filePath(QStringLiteral("broken.dxf"));
    {
        // The inner scope closes the file, and so flushes it, before AddFile reads it. The text
        // opens an ENTITIES section and stops without ending the section or the file.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0\nSECTION\n2\nENTITIES\n");
    }
    form->AddFile(broken);
    ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    // Only the start of the message is compared, since the rest depends on the file and on the
    // error reported.
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка при відкритті файлу")))
        << messages->texts().join(u'|').toStdString();
}

// A drawing the CAD program cannot open is reported once, though its layers and its
// attribute definitions are both read from it; and the name the user typed stays, while
// a name nobody typed follows the drawing.
TEST_F(StandSetupTest, ADwgTemplateIsReportedOnceAndKeepsTheTypedName)
{
    const QString dwg = dir.filePath(QStringLiteral("Кутовий.dwg"));
    {
        QFile f(dwg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts like a DWG, with a version tag, but holds nothing except zero bytes
        // after it, so there is no drawing to read.
        f.write(QByteArray("AC1018") + QByteArray(200, '\0'));
    }
    const QString dxf = dir.filePath(QStringLiteral("Кутовий 3x3.dxf"));
    writeTemplateDrawing(dxf, {QStringLiteral("NUM")});
    const QString other = dir.filePath(QStringLiteral("Острівний.dxf"));
    writeTemplateDrawing(other, {QStringLiteral("NUM")});

    struct Case {
        const char* typed;       // the name typed before any drawing; empty: none
        const char* afterDwg;    // ST_SNAME after the DWG drawing
        const char* afterDxf;    // after a DXF drawing in its place
        const char* afterOther;  // after yet another DXF drawing
    };
    // In the first case the typed name survives three drawings in a row. In the second nothing is
    // typed, so the name changes with each drawing, even after the DWG that could not be read.
    const Case cases[] = {
        {"Стенд кутовий", "Стенд кутовий", "Стенд кутовий", "Стенд кутовий"},
        {"", "Кутовий.dwg", "Кутовий 3x3.dxf", "Острівний.dxf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages->clear();
        auto form = openTemplate(0);
        data::MemDataSet* r = form->Record();
        // Tests the first character, so the empty string skips the typing and leaves the name
        // field untouched.
        if (*c.typed) {
            auto* name = control<TDBEdit>(form.get(), "SnameDBEdit");
            ASSERT_TRUE(name);
            // The name goes in through the control and not by setValue on the record, because the
            // rule under test depends on the user having typed it.
            testsupport::typeText(name, QString::fromUtf8(c.typed));
            name->UpdateRecord();
            ASSERT_EQ(r->asString(QStringLiteral("ST_SNAME")), QString::fromUtf8(c.typed));
        }
        form->AddFile(dwg);
        ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
        EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Кутовий.dwg"))) << messages->texts().first().toStdString();
        EXPECT_EQ(r->asString(QStringLiteral("ST_SNAME")), QString::fromUtf8(c.afterDwg));
        // A drawing that fails to open is still entered as the template's file. Only what would be
        // read out of it, the attribute rows and the layers, stays empty.
        EXPECT_EQ(r->asString(QStringLiteral("ST_FILENAME")), QStringLiteral("Кутовий.dwg"));
        EXPECT_EQ(form->AttribDS()->recordCount(), 0);
        EXPECT_EQ(form->RectLayerBox()->count(), 0);

        messages->clear();
        // The readable drawing replaces the failed one in the same form, so the rows and layers
        // must fill now and no earlier error may be reported again.
        form->AddFile(dxf);
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(r->asString(QStringLiteral("ST_SNAME")), QString::fromUtf8(c.afterDxf));
        EXPECT_EQ(form->AttribDS()->recordCount(), 1);
        EXPECT_GT(form->RectLayerBox()->count(), 0);
        form->AddFile(other);
        EXPECT_EQ(r->asString(QStringLiteral("ST_SNAME")), QString::fromUtf8(c.afterOther));
        EXPECT_EQ(r->asString(QStringLiteral("ST_FILENAME")), QStringLiteral("Острівний.dxf"));
    }
}

// "Огляд" of a template drawing no desktop program opens says so, with the copy's place.
TEST_F(StandSetupTest, ViewingATemplateDrawingWithoutAProgramForItSaysWhy)
{
    // The temporary root is moved into the test's own folder, so the search for copies further
    // down finds only what this test produced.
    platform::SetTempRoot(dir.filePath(QStringLiteral("tmp")));
    // The destructor puts the root back even when an ASSERT leaves the test early. It is declared
    // before the form, and locals are destroyed in reverse order, so the form is gone before the
    // root changes.
    struct TempRootBack {
        ~TempRootBack() { platform::SetTempRoot(QString()); }
    } tempRootBack;
    const QString drawing = dir.filePath(QStringLiteral("t.dxf"));
    writeTemplateDrawing(drawing, {QStringLiteral("NUM")});
    auto form = openTemplate(0);
    form->AddFile(drawing);
    QAction* view = form->findChild<QAction*>(QStringLiteral("ViewFileAction"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->isEnabled());
    // Has to be in place before the action is triggered, as it decides what the desktop can open.
    testsupport::DesktopScope desktop; // no program for any type
    messages->clear();
    view->trigger();
    // The copy is the user's own, under the drawing's name, in the program's private folder.
    QStringList copies;
    // The slash in the pattern makes the whole file name match: "/t.dxf" does not accept a file
    // called "part.dxf".
    for (const QString& file : testsupport::filesUnder(core::GetSpecialFolder(core::sfProgramTemp)))
        if (file.endsWith(QStringLiteral("/Острівний.dxf")) || file.endsWith(QStringLiteral("/t.dxf"))) copies << file;
    ASSERT_EQ(copies.size(), 1);
    // Octal 0600: the owner may read and write, and group and others have no access.
    EXPECT_EQ(testsupport::fileMode(copies.first()), 0600);
    // The full list is compared, so there is exactly one message and it names the path of the
    // copy, not that of the original drawing.
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Помилка при запуску програми для відкриття файлу \"") +
                          QDir::toNativeSeparators(copies.first()) +
                          QStringLiteral("\"\r\nНевідома програма, що відкриває даний тип файлів")});
}

TEST_F(StandSetupTest, HatchEditorFollowsThePatternName)
{
    cad::TStandHatchForm form;
    form.OpenHatch(nullptr, 0, settings);
    form.InitNewHatch(QStringLiteral("PERIOD"), 1);
    // The form must be shown, since isVisible() on a child stays false while its window is hidden.
    form.show();
    data::MemDataSet* r = form.Record();
    EXPECT_EQ(r->asInteger(QStringLiteral("HCH_PATTERN_TYPE")), 1);
    EXPECT_EQ(r->asString(QStringLiteral("HCH_PATTERN_NAME")), QStringLiteral("ANSI31"));
    EXPECT_EQ(r->asFloat(QStringLiteral("HCH_PATTERN_SCALE")), 500.0);
    for (auto* b : form.PatternType()->findChildren<QAbstractButton*>()) EXPECT_FALSE(b->isEnabled()) << "the type follows the name";
    EXPECT_TRUE(form.Picture()->isVisible());
    // Kept as the reference picture, to prove later that choosing another pattern really redraws
    // the preview.
    const QImage ansi31 = form.Picture()->pixmap().toImage();

    // "BOX" from the list: type 1 and its own preview.
    r->setValue(QStringLiteral("HCH_PATTERN_TYPE"), 0);
    const int box = form.PatternName()->findText(QStringLiteral("BOX"));
    // findText gives -1 for a missing entry, which must not go on to be used as an index.
    ASSERT_GE(box, 0);
    form.PatternName()->setCurrentIndex(box);
    // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex, so the
    // signal is sent by hand to imitate the choice.
    Q_EMIT form.PatternName()->activated(box);
    EXPECT_EQ(r->asString(QStringLiteral("HCH_PATTERN_NAME")), QStringLiteral("BOX"));
    EXPECT_EQ(r->asInteger(QStringLiteral("HCH_PATTERN_TYPE")), 1);
    EXPECT_TRUE(form.Picture()->isVisible());
    EXPECT_NE(form.Picture()->pixmap().toImage(), ansi31);

    // A typed name outside the list keeps the type; with type 0 the picture goes.
    r->setValue(QStringLiteral("HCH_PATTERN_NAME"), QStringLiteral("МОЯ"));
    // An unlisted name alone neither changes the type nor hides the picture; with type 1 still
    // set, the picture stays.
    EXPECT_EQ(r->asInteger(QStringLiteral("HCH_PATTERN_TYPE")), 1);
    EXPECT_TRUE(form.Picture()->isVisible());
    // The type is changed before the name, so the second unlisted name meets type 0. It must leave
    // the 0 alone, and now the picture disappears.
    r->setValue(QStringLiteral("HCH_PATTERN_TYPE"), 0);
    r->setValue(QStringLiteral("HCH_PATTERN_NAME"), QStringLiteral("ІНША"));
    EXPECT_EQ(r->asInteger(QStringLiteral("HCH_PATTERN_TYPE")), 0);
    EXPECT_FALSE(form.Picture()->isVisible());

    // Every offered name has a preview, "DOTS" and "ZIGZAG" too.
    for (const char* name : {"ANSI31", "ANSI33", "ANSI37", "BOX", "BRICK", "DASH", "DOTS", "NET", "STARS", "ZIGZAG"})
        EXPECT_FALSE(cad::StandHatchPreview(QString::fromLatin1(name), QSize(80, 60)).isNull()) << name;

    // The type is 0 at this point. Setting a listed name straight on the record, without the combo
    // box, must bring it back to 1, as the stored "STARS/1" shows below.
    r->setValue(QStringLiteral("HCH_PATTERN_NAME"), QStringLiteral("STARS"));
    r->setValue(QStringLiteral("HCH_SNAME"), QStringLiteral("Зірки"));
    ASSERT_TRUE(form.SaveHatch()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT HCH_PATTERN_NAME||'/'||HCH_PATTERN_TYPE||'/'||HCH_MASTER_TABLE||'/'||"
                                   "HCH_MASTER_ID FROM STAND_HATCH WHERE HCH_SNAME='Зірки'"))
                  .toString(),
              QStringLiteral("STARS/1/PERIOD/1"));
    // Both directions of the lookup are checked: from a form name to a set-up editor, and from a
    // table to the name of the form that edits it.
    EXPECT_TRUE(framework::HasSetupEditor(QStringLiteral("TStandHatchForm")));
    EXPECT_EQ(framework::EditorOfTable(QStringLiteral("STAND_HATCH")), QStringLiteral("TStandHatchForm"));
    EXPECT_EQ(framework::EditorOfTable(QStringLiteral("STAND_TEMPLATE")), QStringLiteral("TStandTemplateForm"));
}

// Builds an open data set with the export columns and no rows; the caller appends the row it
// needs. The owner is the Qt parent and deletes the data set, so it has to outlive every use of
// the returned pointer.
data::MemDataSet* exportRows(QObject* owner)
{
    auto* ds = new data::MemDataSet(owner);
    QList<data::FieldDef> defs;
    const std::pair<const char*, data::FieldKind> fields[] = {
        {"SE_SNAME", data::FieldKind::String},         {"SE_EXPORT_METHOD", data::FieldKind::Integer},
        {"SE_PAGE1", data::FieldKind::String},         {"SE_PAGE2", data::FieldKind::String},
        {"SE_PAGE3", data::FieldKind::String},         {"SE_PAGE1_DISPLAY", data::FieldKind::Float},
        {"SE_PAGE2_DISPLAY", data::FieldKind::Float},  {"SE_PAGE3_DISPLAY", data::FieldKind::Float},
        {"SE_HATCH_ID", data::FieldKind::Integer}};
    for (const auto& [name, kind] : fields) {
        data::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.kind = kind;
        // One size is given to all columns, numeric ones included, to keep the list above down to
        // name and kind.
        f.size = 250;
        defs << f;
    }
    ds->setFieldDefs(defs);
    ds->createDataSet();
    return ds;
}

TEST_F(StandSetupTest, NewExportConfigurationTakesThePagesOfTheExportMethod)
{
    // Method 2 puts the print page on all three pages and method 1 the picture page. An empty
    // setting and the unknown "3" leave the method null and the pages blank; a null QVariant
    // stands for that expected null.
    const struct {
        const char* method;
        QVariant exportMethod;
        QString page;
    } cases[] = {{"2", 2, QStringLiteral("Друк")}, {"1", 1, QStringLiteral("Картинка")}, {"", QVariant(), QString()},
                 {"3", QVariant(), QString()}};
    for (const auto& c : cases) {
        // Declared inside the loop so that each case has its own data set. The form is declared
        // later and therefore destroyed first, while its rows still exist.
        QObject owner;
        data::MemDataSet* rows = exportRows(&owner);
        rows->append();
        core::SettingsList s = settings;
        s.setValue(QStringLiteral("Cad: Export Method"), QString::fromLatin1(c.method));
        cad::TStandExportForm form;
        form.Setup(rows, QStringLiteral("Картинка\r\nДрук\r\n"), s);
        form.InitNewExport(QStringLiteral("Картинка"), QStringLiteral("Друк"), 2000);
        // Null is compared separately because asInteger alone could not tell an unset method from
        // a number.
        EXPECT_EQ(rows->value(QStringLiteral("SE_EXPORT_METHOD")).isNull(), c.exportMethod.isNull()) << c.method;
        if (!c.exportMethod.isNull()) EXPECT_EQ(rows->asInteger(QStringLiteral("SE_EXPORT_METHOD")), c.exportMethod.toInt());
        for (const char* page : {"SE_PAGE1", "SE_PAGE2", "SE_PAGE3"})
            EXPECT_EQ(rows->asString(QLatin1String(page)), c.page) << c.method << page;
        // The display sizes do not depend on the method: from 2000 the first page gets 2000, the
        // second three times that, 6000, and the third 0.
        EXPECT_EQ(rows->asFloat(QStringLiteral("SE_PAGE1_DISPLAY")), 2000.0);
        EXPECT_EQ(rows->asFloat(QStringLiteral("SE_PAGE2_DISPLAY")), 6000.0);
        EXPECT_EQ(rows->asFloat(QStringLiteral("SE_PAGE3_DISPLAY")), 0.0);
        // Two lines make two entries; the line break at the end of the list must not add an empty
        // third one.
        EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("Page1DBComboBox"))->count(), 2);
    }
}

TEST_F(StandSetupTest, VariableDroppedIntoAnAttributeValueLandsAtTheDropPoint)
{
    QObject owner;
    auto* rows = new data::MemDataSet(&owner);
    QList<data::FieldDef> defs;
    for (const char* name : {"SA_TAG", "SA_VALUE"}) {
        data::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.kind = QByteArray(name) == "SA_VALUE" ? data::FieldKind::Memo : data::FieldKind::String;
        f.size = 100;
        defs << f;
    }
    rows->setFieldDefs(defs);
    rows->createDataSet();
    rows->append();
    rows->setValue(QStringLiteral("SA_TAG"), QStringLiteral("NAME"));
    // Two blanks between the words, at positions 5 and 6, leave a spot in the middle where the
    // inserted name has one blank on either side.
    rows->setValue(QStringLiteral("SA_VALUE"), QStringLiteral("Фірма  стенд"));
    cad::TStandAttribForm form;
    form.Setup(rows, settings);
    form.show();
    ASSERT_GT(form.FieldList()->count(), 0);
    QPlainTextEdit* memo = form.ValueMemo();
    // The text cursor is sent to the end on purpose: an insertion at the cursor instead of the
    // drop point would then give a different text.
    memo->moveCursor(QTextCursor::End);
    // The drop point: between the two blanks.
    QTextCursor at(memo->document());
    // Position 6 follows the five letters and the first blank. cursorRect gives viewport
    // coordinates, which is why the events below go to the viewport and not to the memo itself.
    at.setPosition(6);
    const QPoint point = memo->cursorRect(at).center();
    form.FieldList()->setCurrentRow(0);
    const QString name = form.FieldList()->currentItem()->text();
    // mimeData() hands a new object to the caller and the events do not take it over, so the
    // unique_ptr must keep it alive until the drop has been handled.
    std::unique_ptr<QMimeData> mime(form.FieldList()->model()->mimeData(
        {form.FieldList()->model()->index(0, 0)}));
    // The events are sent straight to the widget in the order of a real drag, enter before drop,
    // because no actual mouse drag takes place. sendEvent returns only after the handler has run,
    // so the result can be checked at once.
    QDragEnterEvent enter(point, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drop);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Фірма ") + name + QStringLiteral(" стенд"));
    // Text from elsewhere is not taken.
    QMimeData other;
    other.setText(QStringLiteral("чуже"));
    // The same point and action as before, with plain text as the only difference, so the refusal
    // can come only from the kind of data.
    QDragEnterEvent foreign(point, Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    // Saving closes the loop: the form reports 1 and the text with the inserted name reaches the
    // row that was passed to Setup.
    form.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_EQ(form.result(), 1);
    EXPECT_EQ(rows->asString(QStringLiteral("SA_VALUE")), QStringLiteral("Фірма ") + name + QStringLiteral(" стенд"));
}

} // namespace
