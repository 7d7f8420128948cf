// The hall plan editor with its zones, layer configurations and file history, and the plan
// window's zone and configuration modes, over a real database and real widgets.
#include "CadEditorFixture.h"
#include "core/session/Messages.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadLayoutForm.h"
#include "cad/editor/CadPlanData.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/CadZoneForms.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/CadIslandForm.h"
#include "cad/editor/ListCadIslandForm.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include "cad/editor/ListCadStandForm.h"
#include "framework/dm2/ListDispatcher.h"
#include "exchange/mail/MailRegistration.h"
#include "core/session/TD1.h"
#include "core/startup/VedApplication.h"
#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/settings/DBMemIniFile.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/settings/CommonFolders.h"
#include "support/DesktopScope.h"
#include "support/DxfReadBack.h"
#include "support/CgmPlan.h"
#include "support/PrivateFiles.h"
#include "support/TestOutput.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolButton>
#include <QTableView>
#include <QDate>
#include <QMap>
#include <QProgressDialog>
#include "platform/office/OfficeProcess.h"
#include "framework/dm2/ParamsChangeForm.h"
#include "core/session/ActionUpdate.h"
#include "core/controls/DBControls.h"
#include "platform/data/MemDataSet.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "core/data/FileRoutines.h"
#include "framework/lists/GrpListTreeForm.h"
#include <gtest/gtest.h>

namespace {

// Drives the plan editor without a user. File dialogs are answered by the chooser set in SetUp and
// modal dialogs by the handler a test gives to runModals. A test therefore steers the program by
// changing planFile or saveTarget, triggers an action, and then looks at the form's data sets, the
// database and the messages shown.
class CadLayoutTest : public testsupport::CadEditorTest {
protected:
    // The base set-up must come first, because the folder used on the next lines belongs to it. If
    // it fails fatally, the macro leaves this method at once and no plan is written.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CadEditorTest::SetUp());
        QDir().mkpath(dir.filePath(QStringLiteral("plans")));
        planFile = dir.filePath(QStringLiteral("plans/hall A.dxf"));
        writePlan(planFile);
        // The lambda keeps the fixture's address and reads planFile and saveTarget when a dialog
        // is asked for, not now. A test can therefore point planFile at another drawing between
        // two triggers, and the next "open" dialog returns the new path. Each call also records
        // what the dialog would have shown.
        cad::SetLayoutFileChooser([this](const QString& title, const QString& filter, const QString& proposed, bool saving) {
            asked << title;
            filters << filter;
            // Only the file name of the proposal is kept, so tests compare "hall A.dxf" without
            // depending on the folder the editor proposes.
            proposedNames << QFileInfo(proposed).fileName();
            return saving ? saveTarget : planFile;
        });
    }
    void TearDown() override
    {
        // The chooser holds a pointer to this fixture, so it is dropped before the fixture goes
        // away. Left in place, the next dialog asked for would call into a destroyed object.
        cad::SetLayoutFileChooser({});
        CadEditorTest::TearDown();
    }
    // A plan of three layers ("0", "WALLS", "TEXT") with a 10 × 6 m hall outline.
    static void writePlan(const QString& path)
    {
        auto d = cad::DxfDrawing::CreateNew();
        // One format serves all four lines and puts them on "WALLS". "TEXT" gets no entity, so
        // code that lists layers must take them from the layer table and not from the entities to
        // find three.
        cad::EntityFormat f;
        f.layer = QStringLiteral("WALLS");
        d->EnsureLayer(QStringLiteral("WALLS"));
        d->EnsureLayer(QStringLiteral("TEXT"));
        d->AddEntity(cad::CreateLine(*d, 0, 0, 10000, 0, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 10000, 0, 10000, 6000, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 10000, 6000, 0, 6000, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 0, 6000, 0, 0, 1, f), d->ModelSpace());
        d->Save(path);
    }
    // Reads the file planFile names at the moment of the call. A test that has redirected planFile
    // gets the bytes of the new file, so stored drawings are compared with this only while
    // planFile still names the drawing that was added.
    QByteArray planBytes() const
    {
        QFile f(planFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // A plan with no row yet: it is opened with key 0 and then given its starting values for the
    // period by InitNewLayout. The form has no parent, so the returned pointer is its only owner
    // and the window goes when the test drops it.
    std::unique_ptr<cad::TCadLayoutForm> newPlan(int period = 1)
    {
        auto form = std::make_unique<cad::TCadLayoutForm>();
        form->OpenLayout(nullptr, 0, settings);
        form->InitNewLayout(period);
        form->show();
        return form;
    }
    // A plan already stored, opened by its key. InitNewLayout is not called here, as it would put
    // starting values where the stored ones belong.
    std::unique_ptr<cad::TCadLayoutForm> openPlan(int key)
    {
        auto form = std::make_unique<cad::TCadLayoutForm>();
        form->OpenLayout(nullptr, key, settings);
        form->show();
        return form;
    }
    // A result that converts to no number reads as 0, which is why callers check that the key is
    // above 0 before they use it to open or count anything.
    int layoutKey(const QString& name)
    {
        return value(QStringLiteral("SELECT CL_KEY_ID FROM CAD_LAYOUT WHERE CL_SNAME=:P1"), {name}).toInt();
    }
    // Counts the stored copies of one plan's drawing. Both conditions are needed: TBL_FILES names
    // the owner's table beside its key, so the key alone could match a row that belongs to another
    // table.
    int historyRows(int key)
    {
        return count(QStringLiteral("TBL_FILES"),
                     QStringLiteral("TF_MASTER_TABLE='CAD_LAYOUT' AND TF_MASTER_ID=") + QString::number(key));
    }
    // Runs modal dialogs by the handler: the zone or configuration editor, the plan window.
    void runModals(std::function<int(QDialog&)> handler) { core::setModalRunner(std::move(handler)); }
    // Finds a descendant widget by object name and by type together. The result is null when
    // either does not match, so a widget renamed or changed to another class in the form must be
    // changed in these tests too.
    template <typename T> static T* control(QWidget* form, const char* name)
    {
        return form->findChild<T*>(QLatin1String(name));
    }

    // The drawing the "open" dialog hands out, and at the start the one SetUp wrote. Plan windows
    // opened directly by later tests read it as well.
    QString planFile;
    // The answer to a "save" dialog. It is empty until a test sets it, so a test sets it before
    // triggering a save to disk.
    QString saveTarget;
    // What the dialogs were asked, one entry per dialog and in order. They are not emptied between
    // triggers, so a test with more than one dialog looks at the last entry.
    QStringList asked, filters, proposedNames;
};

// A new plan starts with history on (-1) and a 1000 grid step with one subdivision. Zones and
// configurations are made on a drawing, so their actions wait until a file is added.
TEST_F(CadLayoutTest, ANewPlanTakesThePeriodHistoryAndGridAndTheAddedFileNamesIt)
{
    auto form = newPlan(1);
    data::MemDataSet* r = form->MainDS();
    EXPECT_EQ(r->asInteger(QStringLiteral("CL_PERIOD_ID")), 1);
    EXPECT_EQ(r->asInteger(QStringLiteral("CL_HISTORY")), -1);
    EXPECT_EQ(r->asFloat(QStringLiteral("CL_GRID_STEP")), 1000.0);
    EXPECT_EQ(r->asInteger(QStringLiteral("CL_GRID_MINOR")), 1);
    EXPECT_FALSE(form->NewZoneAction->isEnabled());
    EXPECT_FALSE(form->NewConfigAction->isEnabled());
    form->AddFileAction->trigger();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Вибір файлу")});
    EXPECT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("hall A.dxf"));
    // An empty name becomes the file's.
    EXPECT_EQ(r->asString(QStringLiteral("CL_SNAME")), QStringLiteral("hall A.dxf"));
    EXPECT_TRUE(form->NewZoneAction->isEnabled());
    EXPECT_TRUE(form->NewConfigAction->isEnabled());
    // The combo box texts are gathered in a lambda called on the spot, which lets the list be
    // const. They are compared as shown, with two decimals after a comma, so this covers the
    // formatting as well as the choice of steps.
    const QStringList steps = [&] {
        QStringList items;
        auto* box = control<QComboBox>(form.get(), "GridStepDBComboBox");
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }();
    EXPECT_EQ(steps, (QStringList{"500,00", "1000,00", "3000,00", "5000,00"}));
}

// A name the user typed is his: a file chosen after it (or another file chosen later) leaves
// it, typed and not left yet too; a name that was only the file's follows the next file.
TEST_F(CadLayoutTest, ATypedPlanNameIsKeptWhenTheFileIsChosen)
{
    {
        auto form = newPlan(1);
        data::MemDataSet* r = form->MainDS();
        // The text is typed and the field is not left, so at the next trigger it may exist only in
        // the edit box. The file name must neither overwrite it in the record nor in the box,
        // hence the two checks after the trigger.
        testsupport::typeText(control<TDBEdit>(form.get(), "SnameDBEdit"), QStringLiteral("Павільйон 3"));
        form->AddFileAction->trigger();
        EXPECT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("hall A.dxf"));
        EXPECT_EQ(r->asString(QStringLiteral("CL_SNAME")), QStringLiteral("Павільйон 3"));
        EXPECT_EQ(control<TDBEdit>(form.get(), "SnameDBEdit")->text(), QStringLiteral("Павільйон 3"));
        // The same file is added again. By now the record holds a file, so this covers the case
        // where an earlier file name could be taken for the source of the plan's name.
        form->AddFileAction->trigger();
        EXPECT_EQ(r->asString(QStringLiteral("CL_SNAME")), QStringLiteral("Павільйон 3"));
        ASSERT_TRUE(form->SaveLayout()) << messages->texts().join(u'\n').toStdString();
        EXPECT_GT(layoutKey(QStringLiteral("Павільйон 3")), 0);
    }
    // A name that was the file's follows another file.
    auto form = newPlan(1);
    data::MemDataSet* r = form->MainDS();
    form->AddFileAction->trigger();
    ASSERT_EQ(r->asString(QStringLiteral("CL_SNAME")), QStringLiteral("hall A.dxf"));
    // The second drawing has the same content under another name, so a difference seen in the
    // record can only come from the name.
    QFile::copy(planFile, dir.filePath(QStringLiteral("hall B.dxf")));
    const QString first = planFile;
    planFile = dir.filePath(QStringLiteral("hall B.dxf"));
    form->AddFileAction->trigger();
    planFile = first;
    EXPECT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("hall B.dxf"));
    EXPECT_EQ(r->asString(QStringLiteral("CL_SNAME")), QStringLiteral("hall B.dxf"));
}

// "Додати" reads the drawing as the plan window will: a damaged one is refused with what the
// plan window would say, and the plan keeps the file it had.
TEST_F(CadLayoutTest, AddingADamagedDrawingIsRefusedWithTheReasonAndThePlanKeepsItsFile)
{
    // The good drawing is written by another DXF library, so the reader is not tested against its
    // own writer. It holds both an LWPOLYLINE and a LINE, and the damage below is aimed at the
    // LINE.
    const QString good = dir.filePath(QStringLiteral("plans/зал.dxf"));
    testsupport::RunEzdxf(QStringLiteral("doc = ezdxf.new('R2000')\n"
                                         "msp = doc.modelspace()\n"
                                         "msp.add_lwpolyline([(0, 0), (10000, 0), (10000, 6000), (0, 6000)], close=True)\n"
                                         "msp.add_line((0, 3000), (10000, 3000))\n"
                                         "msp.add_text('Зал', dxfattribs={'height': 500, 'insert': (100, 6500)})\n"
                                         "doc.saveas(sys.argv[1])\n"),
                          good);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();
    // The search for the LINE starts at the entities section, as the same word may stand in an
    // earlier section. The newline before it matters too: a bare "LINE" would match the tail of
    // "LWPOLYLINE", which comes first.
    const qsizetype entities = bytes.indexOf("ENTITIES");
    const qsizetype line = bytes.indexOf("\nLINE", entities);
    ASSERT_GT(entities, 0);
    ASSERT_GT(line, entities);
    // The LINE's first x as a text that is no number.
    QByteArray spoilt = bytes;
    // In DXF a group code stands on its own line with its value on the next. The text searched for
    // is five characters long, so x + 5 is the first character of the value, and the value runs to
    // the next newline.
    const qsizetype x = spoilt.indexOf("\n 10\n", line);
    ASSERT_GT(x, line);
    const qsizetype from = x + 5, end = spoilt.indexOf('\n', from);
    // The second character is the letter O, so the value looks like ten thousand but does not
    // parse as a number. Only the value is replaced; the lines around it stay paired as code and
    // value.
    spoilt.replace(from, end - from, "1O000");
    struct Case {
        const char* name;
        QByteArray content;
        const char* reason;
    };
    // Three ways to be unreadable. The first ends right before the LINE, so the sections have no
    // end. The second is whole but holds the spoilt value. The third has its length given as 13
    // because the bytes contain zeros, and a plain C string would stop after the first six
    // characters.
    const Case cases[] = {
        {"обірваний.dxf", bytes.left(line + 1), "обірваний"},
        {"нечисловий.dxf", spoilt, "нечислове значення"},
        {"зал.dwg", QByteArray("AC1018\0\0\0\0\0\x01\x02", 13), "DWG"},
    };

    // One editor is used for all the cases. It first takes the good drawing, so each refusal has
    // something to preserve, and a case that wrongly replaced it would also fail the cases after
    // it.
    auto form = newPlan();
    planFile = good;
    form->AddFileAction->trigger();
    data::MemDataSet* r = form->MainDS();
    ASSERT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("зал.dxf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        planFile = dir.filePath(QStringLiteral("plans/") + QString::fromUtf8(c.name));
        QFile f(planFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        // What the plan window says of that file.
        QString windowSays;
        // The expected reason is not written out here: it is taken from the plan window's own
        // exception for the same file. If the window read the file after all, windowSays would
        // stay empty and the check for the reason would fail.
        try {
            cad::TCadDrawForm window;
            cad::TResultItem result;
            window.PreparePlanWindow(1, 0, 0, planFile, &result);
        } catch (const VedError& e) {
            windowSays = e.text();
        }
        EXPECT_TRUE(windowSays.contains(QString::fromUtf8(c.reason))) << windowSays.toStdString();
        // Cleared in each round so that exactly one message belongs to this file.
        messages->clear();
        form->AddFileAction->trigger();
        ASSERT_EQ(messages->texts().size(), 1);
        // The editor's message is its own first line, naming the file, followed by the plan
        // window's text unchanged. Wording changed in the shared reader therefore needs no change
        // here, while a second, different check in the editor would show up.
        EXPECT_EQ(messages->texts().first(),
                  QStringLiteral("Креслення «") + QString::fromUtf8(c.name) + QStringLiteral("» не додано.\r\n") + windowSays);
        // The refusal must leave name, file name and content alone. The content is compared byte
        // by byte, since a record that kept its names but took the damaged bytes would otherwise
        // pass.
        EXPECT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("зал.dxf"));
        EXPECT_EQ(r->asString(QStringLiteral("CL_SNAME")), QStringLiteral("зал.dxf"));
        EXPECT_EQ(r->value(QStringLiteral("CL_FILE")).toByteArray(), bytes);
    }
    // The plan saves with the drawing it kept.
    messages->clear();
    form->SaveLayoutAction->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CL_FILE FROM CAD_LAYOUT WHERE CL_SNAME=:P1"), {QStringLiteral("зал.dxf")}).toByteArray(),
              bytes);
}

// An SVG hall plan made by another program (Python's xml.etree) is taken by "Додати", stored,
// and shown by the plan window as its picture; a layer configuration, which a picture cannot
// have, says so; a damaged SVG is refused by its name and the plan keeps its file.
TEST_F(CadLayoutTest, AnSvgPlanIsAddedStoredAndShownAsItsPictureAndADamagedOneIsRefusedByItsName)
{
    // The script uses only Python's own XML library; the helper serves here just to run it with
    // the target path as its argument. The viewBox makes one millimetre of the page 100 units, and
    // the picture's extents are later expected in those units.
    const QString svg = dir.filePath(QStringLiteral("plans/зал.svg"));
    testsupport::RunEzdxf(QStringLiteral(
                              "import xml.etree.ElementTree as ET\n"
                              "ET.register_namespace('', 'http://www.w3.org/2000/svg')\n"
                              "n = '{http://www.w3.org/2000/svg}'\n"
                              "root = ET.Element(n + 'svg', width='300mm', height='200mm', viewBox='0 0 30000 20000')\n"
                              "ET.SubElement(root, n + 'rect', x='2000', y='2000', width='10000', height='8000', fill='#00c000')\n"
                              "ET.SubElement(root, n + 'circle', cx='25000', cy='15000', r='1500', fill='red')\n"
                              "ET.ElementTree(root).write(sys.argv[1], encoding='UTF-8', xml_declaration=True)\n"),
                          svg);
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = svgFile.readAll();
    ASSERT_TRUE(bytes.contains("viewBox")) << bytes.constData();

    auto form = newPlan();
    planFile = svg;
    form->AddFileAction->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    ASSERT_FALSE(filters.isEmpty());
    // The dialog's filter must name each plan format by its pattern. The filter of the first
    // dialog is enough, as the list is filled in the order the dialogs were asked for.
    for (const char* offered : {"*.dxf", "*.svg", "*.cgm", "*.plt"})
        EXPECT_TRUE(filters.first().contains(QLatin1String(offered))) << offered;
    data::MemDataSet* r = form->MainDS();
    EXPECT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("зал.svg"));
    EXPECT_EQ(r->value(QStringLiteral("CL_FILE")).toByteArray(), bytes);
    EXPECT_TRUE(form->NewZoneAction->isEnabled()) << "a zone is a rectangle on the picture";
    EXPECT_FALSE(form->NewConfigAction->isEnabled());
    // A disabled action has to give its reason in the tool tip, which is why the whole text is
    // compared. It also names the source format, SVG.
    EXPECT_EQ(form->NewConfigAction->toolTip(),
              QStringLiteral("Цей план — лише рисунок SVG: шарів креслення в ньому немає, тож шари, їхні профілі та "
                             "прив’язка до його ліній недоступні"));

    planFile = dir.filePath(QStringLiteral("plans/битий.svg"));
    QFile bad(planFile);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Half of the file leaves its XML elements open, so it cannot be parsed, although it still
    // begins as an SVG.
    bad.write(bytes.left(bytes.size() / 2));
    bad.close();
    form->AddFileAction->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Креслення «битий.svg» не додано.\r\nКреслення битий.svg не "
                                                            "прочитано: файл не є рисунком SVG")});
    EXPECT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("зал.svg"));
    EXPECT_EQ(r->value(QStringLiteral("CL_FILE")).toByteArray(), bytes);
    messages->clear();
    form->SaveLayoutAction->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    const int key = layoutKey(QStringLiteral("зал.svg"));
    ASSERT_GT(key, 0);
    form.reset();

    // The stored plan in the plan window: the picture in the SVG's units, shown.
    bool underlay = false;
    QRectF extents;
    QImage shown;
    // The window reads a private copy of the plan, gone once the window is closed.
    const QString own = core::GetSpecialFolder(core::sfProgramTemp);
    QStringList copiesShown;
    QList<int> modesShown;
    // What matters exists only while the window is open, so the handler collects it: the private
    // copies and their modes first, then the drawing's state and a screenshot. The outer test
    // compares them after the window has gone, where it can also check that the copy is gone.
    runModals([&](QDialog& dialog) {
        auto* window = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        copiesShown = testsupport::filesUnder(own);
        for (const QString& copy : copiesShown) modesShown << testsupport::fileMode(copy);
        window->show();
        // The window must have been laid out and painted before it is grabbed. Without this turn
        // of the event loop, the picture could be that of a view not yet fitted.
        QApplication::processEvents();
        underlay = window->CurrentImage() && window->CurrentImage()->underlay;
        // Drawing coordinates grow upwards, so Bottom is the smaller y and goes in as the
        // rectangle's first corner. That gives a positive height, here 0 to 20000.
        const cad::TDrawingBox box = cad::DrawingExtents(*window->CurrentImage());
        extents = QRectF(QPointF(box.Left, box.Bottom), QPointF(box.Right, box.Top));
        shown = window->Navigator()->viewport()->grab().toImage();
        return int(QDialog::Rejected);
    });
    // Opens the stored plan by its key alone. The editor was destroyed before this, so the drawing
    // can only come from the database.
    cad::ShowCadStandPlan(key, 1, 0);
    ASSERT_EQ(copiesShown.size(), 1);
    EXPECT_EQ(QFileInfo(copiesShown.first()).fileName(), QStringLiteral("зал.svg"));
    EXPECT_EQ(modesShown, QList<int>{0600});
    EXPECT_EQ(testsupport::filesUnder(own), QStringList()) << "the copy goes with the window";
    EXPECT_TRUE(underlay);
    EXPECT_EQ(extents, QRectF(0, 0, 30000, 20000));
    // One pixel of each exact colour is enough. #00c000 is 0, 192, 0, and a blended edge pixel
    // does not match, so a hit means the inside of the rectangle or the circle was really filled.
    bool green = false, red = false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            green = green || shown.pixel(x, y) == qRgb(0, 192, 0);
            red = red || shown.pixel(x, y) == qRgb(255, 0, 0);
        }
    EXPECT_TRUE(green);
    EXPECT_TRUE(red);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

// Each way a plan starts the office, the office ended first: while it starts, the progress
// window says what for and "Відмінити" gives the start up; a metafile plan is read from a
// private copy (mode 0600) that is gone afterwards.
TEST_F(CadLayoutTest, EveryOfficeStartForAPlanShowsItsProgressAndReadsAPrivateCopy)
{
    const QString cgm = dir.filePath(QStringLiteral("plans/зал.cgm"));
    {
        QFile f(cgm);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testsupport::CgmPlan(100));
    }
    const QString own = core::GetSpecialFolder(core::sfProgramTemp);
    // Texts are added once each, since the tick runs many times during one start. A single entry
    // at the end means the same purpose was shown throughout.
    QStringList shown;              // the progress window's texts while the office started (made, to show at 500 ms)
    // A map keyed by file name folds the repeated sightings of one copy into one entry. The mode
    // kept is the last one seen.
    QMap<QString, int> copies;      // the files of the private folder meanwhile, by name, and their modes
    bool cancel = false;
    // The callback works on this function's local variables by reference, so it must be replaced
    // before the function ends. SetStartTick returns the callback that was set before, and that
    // one is put back at the end.
    const office::StartTick kept = office::SetStartTick([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            // Shown only once the start takes half a second: a warm office may be quicker.
            if (!progress || progress->objectName() != QLatin1String("ProgressDialog")) continue;
            if (!shown.contains(progress->labelText())) shown << progress->labelText();
            // Cancelling from inside the tick is the same as the user pressing the button during
            // the start. The flag is set for each way before it runs.
            if (cancel) progress->cancel();
        }
        for (const QString& f : testsupport::filesUnder(own)) copies.insert(QFileInfo(f).fileName(), testsupport::fileMode(f));
    });
    const QString reading = QStringLiteral("Запускається LibreOffice, щоб прочитати план «зал.cgm»…");
    auto form = newPlan();
    data::MemDataSet* r = form->MainDS();
    planFile = cgm;
    int key = 0;
    // One way of starting the office: what to do, whether to give the start up, the text the
    // progress window must show and the copies that must have been seen with mode 0600.
    struct Way {
        const char* what;
        bool cancel;
        std::function<void()> run;
        QString text;
        QStringList copies;
    };
    // The order matters. The given-up add comes first, while the plan has no file, so an empty
    // name proves nothing was taken. The second way adds and saves the plan and sets key, which
    // the third needs to open it from the database.
    const Way ways[] = {
        {"the plan editor's file added, the start given up", true,
         [&] {
             form->AddFileAction->trigger();
             EXPECT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QString()) << "the plan stays as it was";
         },
         reading, {QStringLiteral("plan.cgm")}},
        {"the plan editor's file added", false,
         [&] {
             form->AddFileAction->trigger();
             EXPECT_EQ(r->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("зал.cgm"));
             form->SaveLayoutAction->trigger();
             key = layoutKey(QStringLiteral("зал.cgm"));
             EXPECT_GT(key, 0);
         },
         reading, {QStringLiteral("plan.cgm")}},
        {"the stored plan shown in the plan window", false,
         [&] {
             // Starts as false and stays true once a plan window has been seen, so a dialog of
             // another kind opened afterwards would not hide it.
             bool opened = false;
             runModals([&](QDialog& dialog) {
                 opened = opened || qobject_cast<cad::TCadDrawForm*>(&dialog);
                 return int(QDialog::Rejected);
             });
             cad::ShowCadStandPlan(key, 1, 0);
             EXPECT_TRUE(opened);
         },
         reading, {QStringLiteral("plan.cgm"), QStringLiteral("зал.cgm")}},
        {"a drawing exported as a metafile", false,
         [&] {
             cad::TCadDrawForm window;
             cad::TResultItem result;
             // The window is opened on a DXF drawing, which is read without the office. The start
             // seen in this way therefore belongs to the export, its text is the one about
             // writing, and no copy of a plan is expected.
             window.PreparePlanWindow(1, 0, 0, dir.filePath(QStringLiteral("plans/hall A.dxf")), &result);
             cad::TExportItem job;
             job.Name = QStringLiteral("план");
             job.FormatId = 8;
             job.SizeId = 3;
             job.ColorMode = 1;
             job.ZoneId = -2;
             job.PageName = QStringLiteral("Model");
             // The name is given without an extension. The export adds it, so the file looked for
             // afterwards, and the one named by the progress text, is "план.wmf".
             job.FileName = dir.filePath(QStringLiteral("план"));
             EXPECT_TRUE(window.RunExport(job));
             EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("план.wmf"))).size(), 0) << window.StatusText().toStdString();
         },
         QStringLiteral("Запускається LibreOffice, щоб записати план у файл «план.wmf»…"), {}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // A running office would be used as it is, with no start and so no progress window.
        // Stopping it in each round makes every way start it anew.
        office::OfficeProcess::instance().stop();
        shown.clear();
        copies.clear();
        cancel = way.cancel;
        way.run();
        EXPECT_EQ(shown, QStringList{way.text});
        // A copy that was not seen gives -1, which differs from 0600, so one comparison covers
        // both a copy that was not made and one readable by others.
        for (const QString& copy : way.copies) EXPECT_EQ(copies.value(copy, -1), 0600) << copy.toStdString();
        EXPECT_EQ(testsupport::filesUnder(own), QStringList()) << "the copies go once read";
        // Giving the start up is the user's own choice, so it must not be answered with a message
        // either.
        EXPECT_EQ(messages->texts(), QStringList());
    }
    office::SetStartTick(kept);
    // The handler of the third way refers to a variable of a lambda that has already returned, so
    // it is removed and not left for a later dialog.
    core::setModalRunner({});
}

// Three editors follow one plan: the first save makes copy one, a save with only the name changed
// makes copy two, and a save with history switched off adds none but leaves the earlier two in
// place.
TEST_F(CadLayoutTest, EverySaveWithHistoryKeepsACopyOfTheDrawingAndWithoutNone)
{
    auto form = newPlan();
    form->AddFileAction->trigger();
    form->SaveLayoutAction->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    const int key = layoutKey(QStringLiteral("hall A.dxf"));
    ASSERT_GT(key, 0);
    EXPECT_EQ(historyRows(key), 1);
    // The copy must be the drawing itself, byte for byte, not a version written anew by the
    // program.
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_MASTER_TABLE='CAD_LAYOUT' AND TF_MASTER_ID=:P1"),
                    {key})
                  .toByteArray(),
              planBytes());

    // The copy's size in whole kilobytes, as every stored file keeps it; the list shows it with
    // its unit.
    const qint64 bytes = planBytes().size();
    // With at least 2048 bytes the division gives 2 or more, so a size wrongly rounded down to 0
    // or 1 is told apart. A file of 5000 bytes, for example, is kept as 4.
    ASSERT_GE(bytes, 2048);
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILESIZE FROM TBL_FILES WHERE TF_MASTER_TABLE='CAD_LAYOUT' AND "
                                   "TF_MASTER_ID=:P1"),
                    {key})
                  .toInt(),
              int(bytes / 1024));

    auto again = openPlan(key);
    auto* history = again->findChild<TDocListGridForm*>(QStringLiteral("HistoryGrid"));
    ASSERT_NE(history, nullptr);
    // The grid's model is read directly, without painting. Column 1 of the first row is the size,
    // and its header is checked first so that a change in the order of columns fails with a clear
    // reason.
    QAbstractItemModel* rows = history->Model();
    ASSERT_GE(rows->rowCount(), 1);
    EXPECT_EQ(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Розмір"));
    EXPECT_EQ(rows->data(rows->index(0, 1)).toString(), core::FileSizeText(bytes));
    EXPECT_TRUE(rows->data(rows->index(0, 1)).toString().endsWith(QStringLiteral(" КБ")));
    // The drawing is not touched, only the name. The second history row therefore shows that a
    // copy goes with each save and not only with a changed file.
    testsupport::retypeText(control<TDBEdit>(again.get(), "SnameDBEdit"), QStringLiteral("Зала А"));
    again->SaveLayoutAction->trigger();
    EXPECT_EQ(historyRows(key), 2);
    EXPECT_EQ(again->HistoryDS()->isEmpty(), false);

    auto off = openPlan(key);
    // The box starts checked, with -1 in the record, so one click turns it to 0. The value is
    // checked before the save so that an unchanged count of copies can be put down to the switch.
    control<QCheckBox>(off.get(), "HistoryDBCheckBox")->click();
    EXPECT_EQ(off->MainDS()->asInteger(QStringLiteral("CL_HISTORY")), 0);
    off->SaveLayoutAction->trigger();
    EXPECT_EQ(off->result(), QDialog::Accepted);
    EXPECT_EQ(historyRows(key), 2);
}

TEST_F(CadLayoutTest, ASecondPlanOfTheSameNameInItsPeriodKeepsTheEditorOpenWithEverything)
{
    // The row is put straight into the table, so the clash is with another plan and is found only
    // when the editor saves.
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID"),
                                          QStringLiteral("CL_FILENAME")},
           {50, QStringLiteral("hall A.dxf"), 1, QStringLiteral("old.dxf")});
    auto form = newPlan(1);
    form->AddFileAction->trigger();
    // A zone entered before the refused save stays in the editor.
    form->ZoneDS()->append();
    form->ZoneDS()->setValue(QStringLiteral("CZ_SNAME"), QStringLiteral("Вхід"));
    form->ZoneDS()->setValue(QStringLiteral("CZ_VERTEX"), QStringLiteral("0;0;0"));
    form->ZoneDS()->post();
    // The refusal must undo nothing in the editor and leave nothing behind in the database: the
    // zone is still in memory, the plans are still one and no zone row was written for a plan that
    // was not saved.
    form->SaveLayoutAction->trigger();
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Вже існує запис із таким значенням \"Назва плану\"\r\nЗбереження неможливе!")});
    EXPECT_EQ(form->ZoneDS()->recordCount(), 1);
    EXPECT_EQ(form->MainDS()->asString(QStringLiteral("CL_FILENAME")), QStringLiteral("hall A.dxf"));
    EXPECT_EQ(count(QStringLiteral("CAD_LAYOUT")), 1);
    EXPECT_EQ(count(QStringLiteral("CAD_ZONE")), 0);
    // The same name in another main period is another plan.
    messages->clear();
    // The same editor is used for the second try. This shows that the refused save left its data
    // fit to be saved again: after the period is changed, the plan goes in together with the zone
    // entered earlier.
    form->MainDS()->edit();
    form->MainDS()->setValue(QStringLiteral("CL_PERIOD_ID"), 2);
    form->SaveLayoutAction->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("CAD_ZONE")), 1);
}

// Deleting a zone takes it out of the editor's data set only, and the table follows when the plan
// is saved. Cancelling therefore has to leave the stored zone as it was.
TEST_F(CadLayoutTest, ADeletedZoneStaysWhenTheEditorIsCancelledAndTheFileGoesToDiskAsStored)
{
    auto form = newPlan();
    form->AddFileAction->trigger();
    form->ZoneDS()->append();
    form->ZoneDS()->setValue(QStringLiteral("CZ_SNAME"), QStringLiteral("Вхід"));
    form->ZoneDS()->setValue(QStringLiteral("CZ_VERTEX"), QStringLiteral("0;0;0"));
    form->ZoneDS()->post();
    form->SaveLayoutAction->trigger();
    const int key = layoutKey(QStringLiteral("hall A.dxf"));
    // The zone was entered before its plan had a key. The save must first store the plan and then
    // write the new key into the zone.
    EXPECT_EQ(value(QStringLiteral("SELECT CZ_LAYOUT_ID FROM CAD_ZONE")).toInt(), key);

    auto again = openPlan(key);
    ASSERT_EQ(again->ZoneDS()->recordCount(), 1);
    ASSERT_TRUE(again->DeleteZoneAction->isEnabled());
    again->DeleteZoneAction->trigger();
    EXPECT_EQ(again->ZoneDS()->recordCount(), 0);
    // The question about the changes answered No.
    messages->answer(core::mrNo);
    // The answer is set before this call because the question is asked inside it. With No, the
    // window closes and the changes are dropped.
    again->reject();
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(count(QStringLiteral("CAD_ZONE")), 1);

    saveTarget = dir.filePath(QStringLiteral("copy.dxf"));
    auto third = openPlan(key);
    ASSERT_TRUE(third->SaveToDiskFileAction->isEnabled());
    third->SaveToDiskFileAction->trigger();
    // The dialog proposes the stored file name, while the file goes where the user points it. The
    // two differ here, "hall A.dxf" and "copy.dxf", so they cannot be confused.
    EXPECT_EQ(proposedNames.last(), QStringLiteral("hall A.dxf"));
    QFile copy(saveTarget);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), planBytes());
}

TEST_F(CadLayoutTest, AStoredNameWithFoldersIsKeptAsItsPlainNameInsideTheTemporaryFolder)
{
    // Both kinds of slashes count as separators, whatever the platform, since a stored name may
    // come from another system. "..\\..\\etc\\plan.dxf" leaves "plan.dxf", and a name with nothing
    // usable left, such as "..", becomes "plan.dxf".
    EXPECT_EQ(cad::PlainDrawingName(QStringLiteral("..\\..\\etc\\plan.dxf")), QStringLiteral("plan.dxf"));
    EXPECT_EQ(cad::PlainDrawingName(QStringLiteral("../x/y.dxf")), QStringLiteral("y.dxf"));
    EXPECT_EQ(cad::PlainDrawingName(QStringLiteral("..")), QStringLiteral("plan.dxf"));
    // Links planted where a copy of that name could be looked for: none is written through.
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    {
        // The content is the witness: if writing a copy followed one of the links below, "kept"
        // would be replaced by the copy's own text.
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("kept");
    }
    const QString own = core::GetSpecialFolder(core::sfProgramTemp);
    // The links carry the copy's exact name and stand in both folders, the general temporary one
    // and the program's own. Creating them is asserted, as the test would prove nothing without
    // them.
    for (const QString& folder : {platform::TempRoot() + QLatin1Char('/'), own})
        ASSERT_TRUE(QFile::link(victim, folder + QStringLiteral("evil.dxf")));
    const QString copy = cad::WriteTemporaryDrawing("x", QStringLiteral("..\\..\\evil.dxf"));
    // In a folder of its own inside the user's private folder of this program, under the
    // plan's own name; the file for this user alone.
    EXPECT_TRUE(copy.startsWith(own)) << copy.toStdString();
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("evil.dxf"));
    // The copy may not lie directly in the program's folder. A folder of its own for each copy is
    // what lets the plain name be kept even when a file of that name already exists.
    EXPECT_NE(QFileInfo(copy).absolutePath() + QLatin1Char('/'), own);
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    // The file can be read and written by its owner only, and both folders above it can be entered
    // by the owner only. All three are checked because the mode of the file alone would still
    // leave its name visible.
    EXPECT_EQ(testsupport::fileMode(copy), 0600);
    EXPECT_EQ(testsupport::fileMode(QFileInfo(copy).absolutePath()), 0700);
    EXPECT_EQ(testsupport::fileMode(own), 0700);
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("kept"));
    // Two copies of one plan stand side by side.
    const QString second = cad::WriteTemporaryDrawing("y", QStringLiteral("evil.dxf"));
    EXPECT_NE(second, copy);
    // Removing a copy takes the folder made for it as well, so repeated viewing leaves no empty
    // folders. The check is therefore on the folders and not only on the files.
    cad::RemoveTemporaryDrawing(copy);
    cad::RemoveTemporaryDrawing(second);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(second).absolutePath()));
    for (const QString& folder : {platform::TempRoot() + QLatin1Char('/'), own})
        QFile::remove(folder + QStringLiteral("evil.dxf"));

    auto form = newPlan();
    form->AddFileAction->trigger();
    // The path is put into the record by hand, past the file dialog. The save has to reduce it to
    // the plain name in both places it is written, the plan's row and the row of its history copy.
    form->MainDS()->setValue(QStringLiteral("CL_FILENAME"), QStringLiteral("..\\..\\plans\\hall A.dxf"));
    form->SaveLayoutAction->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(value(QStringLiteral("SELECT CL_FILENAME FROM CAD_LAYOUT")).toString(), QStringLiteral("hall A.dxf"));
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILENAME FROM TBL_FILES WHERE TF_MASTER_TABLE='CAD_LAYOUT'")).toString(),
              QStringLiteral("hall A.dxf"));
}

// "Огляд" hands a copy of the drawing to the desktop's program for its type; where the
// desktop has none the user is told so, with the file, instead of nothing happening.
TEST_F(CadLayoutTest, ViewingTheDrawingWithoutAProgramForItSaysWhyAndNamesTheFile)
{
    auto form = newPlan();
    form->AddFileAction->trigger();
    ASSERT_TRUE(form->ViewFileAction->isEnabled());
    // Lists the files at the moment of each call, so the same lambda serves both desktops below.
    const auto copies = [&] { return testsupport::filesUnder(core::GetSpecialFolder(core::sfProgramTemp)); };
    {
        testsupport::DesktopScope desktop; // no program for any type
        messages->clear();
        form->ViewFileAction->trigger();
        const QStringList made = copies();
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(QFileInfo(made.first()).fileName(), QStringLiteral("hall A.dxf"));
        // The message shows the path with the platform's own separators, so the expected text is
        // converted in the same way.
        const QString copy = QDir::toNativeSeparators(made.first());
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("Помилка при запуску програми для відкриття файлу \"") + copy +
                              QStringLiteral("\"\r\nНевідома програма, що відкриває даний тип файлів")});
        // The first copy is removed so that the second half again finds exactly one file and can
        // take it for the new one.
        cad::RemoveTemporaryDrawing(made.first());
    }
    {
        testsupport::DesktopScope desktop;
        // The type the desktop finds for a .dxf file depends on its own type database. The viewer
        // is registered for the specific types as well as the general ones, so the lookup finds it
        // in each of these cases.
        desktop.addViewer({QStringLiteral("image/vnd.dxf"), QStringLiteral("application/x-dxf"),
                           QStringLiteral("text/plain"), QStringLiteral("application/octet-stream")});
        messages->clear();
        form->ViewFileAction->trigger();
        const QStringList made = copies();
        ASSERT_EQ(made.size(), 1);
        // The viewer must receive the path of the temporary copy and nothing else. Its content is
        // then compared with the drawing, which shows it was complete when it was handed over.
        EXPECT_EQ(desktop.viewed(), made);
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        QFile copy(made.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), planBytes());
    }
}

TEST_F(CadLayoutTest, AZoneIsPickedOnTheDrawingOfAPlanNotSavedYet)
{
    auto form = newPlan();
    form->AddFileAction->trigger();
    QString vertex;
    int windowMode = -1;
    QString windowBackground;
    // This handler is entered twice, one call inside the other. The zone form comes first; its
    // action opens the plan window, which calls the handler again, and the rectangle chosen there
    // is in the zone's record when the inner call returns.
    runModals([&](QDialog& dialog) {
        if (auto* zone = qobject_cast<cad::TCadZoneForm*>(&dialog)) {
            testsupport::typeText(control<TDBEdit>(zone, "SnameDBEdit"), QStringLiteral("Північ"));
            zone->NewZoneAction->trigger();
            vertex = form->ZoneDS()->asString(QStringLiteral("CZ_VERTEX"));
            EXPECT_FALSE(zone->Picture()->pixmap().isNull());
            return zone->SaveZone() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        auto* window = qobject_cast<cad::TCadDrawForm*>(&dialog);
        // A plain EXPECT followed by a return is used here because the ASSERT macros return
        // without a value, which does not compile in a lambda that returns int. Leaving with
        // Rejected keeps the null pointer from being used.
        EXPECT_TRUE(window);
        if (!window) return int(QDialog::Rejected);
        windowMode = window->Mode();
        windowBackground = window->Navigator()->backgroundBrush().color().name();
        window->show();
        EXPECT_FALSE(window->SaveAction->isEnabled());
        // A rectangle dragged over the navigator, as the rubber band leaves it.
        QGraphicsView* view = window->Navigator();
        // Scene y runs downwards and plan y upwards, so the sign is turned. Scene (1000, -5000) is
        // plan point (1000, 5000), the upper left corner, and (4000, -2000) is plan point (4000,
        // 2000), the lower right one.
        const QPoint a = view->mapFromScene(QPointF(1000, -5000));
        const QPoint b = view->mapFromScene(QPointF(4000, -2000));
        // A QRect built from two corners includes both, which makes it one pixel wider than their
        // distance. Taking one pixel off the second corner gives the size meant.
        window->SetSelectedRect(QRect(a, b - QPoint(1, 1)));
        EXPECT_TRUE(window->SaveAction->isEnabled());
        window->SaveAction->trigger();
        return window->result();
    });
    form->NewZoneAction->trigger();
    EXPECT_EQ(windowMode, 10);
    EXPECT_EQ(windowBackground, form->palette().color(QPalette::Window).name());
    ASSERT_EQ(form->ZoneDS()->recordCount(), 1);
    cad::TPointList points;
    ASSERT_TRUE(cad::ParseVertexText(vertex, points));
    // A rectangle is stored as a closed contour: four corners and the first one again.
    ASSERT_EQ(points.size(), 5);
    // The corners went through whole pixels, so exact values cannot come back. The allowance is
    // 3000 / 50, that is 60 units on a side of 3000.
    const double tolerance = 3000.0 / 50; // a pixel or two of the fitted plan
    // The order is part of the check: from the lower left corner up, across, down and back to the
    // start.
    const double expected[5][2] = {{1000, 2000}, {1000, 5000}, {4000, 5000}, {4000, 2000}, {1000, 2000}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(points[i][0], expected[i][0], tolerance) << i;
        EXPECT_NEAR(points[i][1], expected[i][1], tolerance) << i;
        EXPECT_EQ(points[i][2], 0.0);
    }
    // The tolerance does not apply here. The last point must equal the first exactly, or the
    // contour would not count as closed when compared by value.
    EXPECT_EQ(points[0], points[4]);
    // Counts the lines of the text, with or without a newline after the last one: five newlines,
    // or four and an unfinished fifth line, both give 5.
    EXPECT_EQ(vertex.count(u'\n') + (vertex.endsWith(u'\n') ? 0 : 1), 5);
}

TEST_F(CadLayoutTest, ConfigurationsAreNamedPrintOneAndKeepARecordPerLayer)
{
    auto form = newPlan();
    form->AddFileAction->trigger();
    QString name;
    bool pictured = false;
    // The handler serves the configuration form and, inside it, the plan window. The configuration
    // form tries to save twice, before and after the window has supplied the layer states, so the
    // refusal and the success come from the same form.
    runModals([&](QDialog& dialog) {
        if (auto* config = qobject_cast<cad::TCadConfigForm*>(&dialog)) {
            name = form->ConfigDS()->asString(QStringLiteral("CC_SNAME"));
            pictured = !config->Picture()->pixmap().isNull();
            // Without layer states the save stops at the layer group.
            EXPECT_FALSE(config->SaveConfig());
            // A refused save moves the focus to the group that lacks data, which is how the user
            // learns where to look.
            EXPECT_EQ(config->focusWidget(), control<QGroupBox>(config, "LayersGB"));
            config->NewConfigAction->trigger();
            return config->SaveConfig() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        auto* window = qobject_cast<cad::TCadDrawForm*>(&dialog);
        EXPECT_TRUE(window && window->Mode() == 3);
        if (!window) return int(QDialog::Rejected);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Встановіть конфігурацію шарів схеми"));
        EXPECT_FALSE(window->PrintStandAction->isEnabled());
        EXPECT_FALSE(window->PrintStandAction->toolTip().isEmpty());
        window->SaveAction->trigger();
        return window->result();
    });
    form->NewConfigAction->trigger();
    EXPECT_EQ(name, QStringLiteral("Друк 1"));
    EXPECT_TRUE(pictured);
    ASSERT_EQ(form->ConfigDS()->recordCount(), 1);
    const QByteArray blob = form->ConfigDS()->value(QStringLiteral("CC_LAYERS")).toByteArray();
    // The blob is a run of records of equal length. Three layers in 1584 bytes make 528 bytes for
    // each, so a change in the record's layout shows here before it reaches stored configurations.
    EXPECT_EQ(blob.size(), 1584);
    const auto layers = cad::ReadLayerStates(blob);
    ASSERT_EQ(layers.size(), 3u);
    // The states keep the order of the drawing's layer table, in which "WALLS" was made right
    // after "0".
    EXPECT_EQ(layers[1].Name, QStringLiteral("WALLS"));
    form->SaveLayoutAction->trigger();
    EXPECT_EQ(value(QStringLiteral("SELECT CC_SNAME FROM CAD_CONFIG")).toString(), QStringLiteral("Друк 1"));
}

// A blob of 1000 bytes lies between one record of 528 and two of 1056, so it cannot be split
// evenly. The reader refuses it as a whole instead of using the one record that would fit.
TEST_F(CadLayoutTest, ABlobThatIsNoWholeNumberOfLayerRecordsIsRefusedByName)
{
    try {
        cad::ReadConfigLayers(QByteArray(1000, '\1'), QStringLiteral("Друк 2"));
        FAIL() << "a 1000-byte blob was read";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("\"Друк 2\""))) << e.text().toStdString();
    }
    // No bytes at all is a valid state, that of a configuration without layer states. It gives an
    // empty list and no exception.
    EXPECT_EQ(cad::ReadConfigLayers(QByteArray(), QStringLiteral("x")).size(), 0u);

    auto plan = newPlan();
    plan->AddFileAction->trigger();
    plan->SaveLayoutAction->trigger();
    const int key = layoutKey(QStringLiteral("hall A.dxf"));
    // The spoilt row is written past the editor, with the plan's real key, so that the editor
    // loads it like its own and meets the blob only when the configuration is edited.
    insert(QStringLiteral("CAD_CONFIG"),
           {QStringLiteral("CC_KEY_ID"), QStringLiteral("CC_LAYOUT_ID"), QStringLiteral("CC_SNAME"), QStringLiteral("CC_LAYERS")},
           {70, key, QStringLiteral("Друк 2"), QByteArray(1000, '\1')});
    auto form = openPlan(key);
    ASSERT_EQ(form->ConfigDS()->recordCount(), 1);
    // Whatever dialog should still open is closed at once, so the single message checked below is
    // the only thing the action leaves.
    runModals([&](QDialog&) { return int(QDialog::Rejected); });
    form->EditConfigAction->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("\"Друк 2\"")));
    // Refusing to read must not turn into emptying: the stored bytes stay in the record as they
    // were.
    EXPECT_EQ(form->ConfigDS()->value(QStringLiteral("CC_LAYERS")).toByteArray().size(), 1000);
}

// The zone form is used directly here, without the modal handler, so its picture and its actions
// can be looked at between the steps.
TEST_F(CadLayoutTest, ClearingAZoneEmptiesItsPictureAndTheSaveStopsAtTheContour)
{
    auto form = newPlan();
    form->AddFileAction->trigger();
    form->ZoneDS()->append();
    form->ZoneDS()->setValue(QStringLiteral("CZ_SNAME"), QStringLiteral("Вхід"));
    form->ZoneDS()->setValue(QStringLiteral("CZ_VERTEX"),
                             QStringLiteral("0;0;0\r\n0;1000;0\r\n1000;1000;0\r\n1000;0;0\r\n0;0;0"));
    form->ZoneDS()->post();
    // The record was posted to finish the new row and is put back into editing, since the zone
    // form writes its changes into this very record.
    form->ZoneDS()->edit();
    cad::TCadZoneForm zone;
    zone.OpenZone(form->ZoneDS(), form->TemporaryDrawing(), settings);
    zone.show();
    zone.DrawZonePicture();
    EXPECT_FALSE(zone.Picture()->pixmap().isNull());
    ASSERT_TRUE(zone.ClearZoneAction->isEnabled());
    zone.ClearZoneAction->trigger();
    EXPECT_TRUE(zone.Picture()->pixmap().isNull());
    EXPECT_FALSE(zone.ClearZoneAction->isEnabled());
    // Without a contour the save is refused and the focus goes to the contour group. The name is
    // filled in, so it cannot be the reason for the refusal.
    EXPECT_FALSE(zone.SaveZone());
    EXPECT_EQ(zone.focusWidget(), control<QGroupBox>(&zone, "ContourGB"));
}

// The registry finds an editor by its name as text, so renaming the class or its registration
// alone would leave the list without it. Only the presence of the entry is checked here.
TEST_F(CadLayoutTest, ThePeriodSettingsListMakesPlansWithThisEditor)
{
    ASSERT_TRUE(framework::HasSetupEditor(QStringLiteral("TCadLayoutForm")));
}

} // namespace

namespace {

// Adds stored plans to the plan fixture for tests of the stand and island lists. Those lists read
// from the database, so the rows are inserted before a list is opened.
class CadStandListTest : public CadLayoutTest {
protected:
    // Inserts a plan together with the fixture's drawing. A plan can belong to three periods, of
    // which the second and third may be null. The grid of 3000 with 4 subdivisions differs from a
    // new plan's 1000 and 1, so a window that shows it must have read it from this row.
    void insertPlan(int key, const QString& name, int p1, const QVariant& p2, const QVariant& p3)
    {
        insert(QStringLiteral("CAD_LAYOUT"),
               {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID"),
                QStringLiteral("CL_PERIOD_ID2"), QStringLiteral("CL_PERIOD_ID3"), QStringLiteral("CL_FILENAME"),
                QStringLiteral("CL_FILE"), QStringLiteral("CL_GRID_STEP"), QStringLiteral("CL_GRID_MINOR")},
               {key, name, p1, p2, p3, QStringLiteral("hall A.dxf"), planBytes(), 3000.0, 4});
    }
    // Walks the list's own plan query from its start, in the order the list shows. It leaves that
    // query after its last row, so the current plan is to be read before this is called.
    QStringList planNames(cad::TListCadStandForm& list)
    {
        QStringList names;
        db::Query* q = list.PlanQuery();
        for (q->first(); !q->eof(); q->next()) names << q->field(QStringLiteral("CL_SNAME")).asString();
        return names;
    }
};

TEST_F(CadStandListTest, IslandActionsNeedAPlanWithItsDrawingAndANewIslandGoesOnThatPlan)
{
    // This plan has a name and a period but no drawing. The first list is closed again before the
    // second plan is added, so each list is opened on rows that are already there.
    insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID")},
           {21, QStringLiteral("Без файлу"), 1});
    {
        cad::TListCadStandForm list;
        list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID")},
                      {QStringLiteral("1")}, {}, {}, settings);
        list.show();
        for (const char* name : {"NewIslandAction", "EditIslandAction", "DeleteIslandAction", "ShowListIslandAction"})
            EXPECT_FALSE(list.FindAction(name)->isEnabled()) << name;
    }
    insertPlan(22, QStringLiteral("А з файлом"), 1, QVariant(), QVariant());
    cad::TListCadStandForm list;
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID")},
                  {QStringLiteral("1")}, {}, {}, settings);
    list.show();
    // Plans are listed by name, and "А з файлом" comes before "Без файлу", so the plan with the
    // drawing is the current one although it was inserted later.
    ASSERT_EQ(list.CurrentPlanKey(), 22);
    int plan = 0;
    runModals([&](QDialog& dialog) {
        if (auto* island = qobject_cast<cad::TCadIslandForm*>(&dialog))
            plan = island->Record()->asInteger(QStringLiteral("CI_LAYOUT_ID"));
        return int(QDialog::Rejected);
    });
    list.FindAction("NewIslandAction")->trigger();
    EXPECT_EQ(plan, 22);
}

TEST_F(CadStandListTest, DeletingAnIslandPickedOnThePlanAsksWhenItHoldsStands)
{
    insertPlan(22, QStringLiteral("Зал"), 1, QVariant(), QVariant());
    // The contour's points are relative to the island's place. With its corner at (1000, 1000),
    // the 4000 by 2000 shape covers x from 1000 to 5000 and y from 1000 to 3000, so the click at
    // (2000, 2000) falls inside it.
    insert(QStringLiteral("CAD_ISLAND"),
           {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_SNAME"), QStringLiteral("CI_LAYOUT_X"),
            QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_VERTEX")},
           {5, 22, QStringLiteral("Острів"), 1000.0, 1000.0,
            QStringLiteral("0;0;0\r\n4000;0;0\r\n4000;2000;0\r\n0;2000;0\r\n0;0;0")});
    for (int key : {31, 32})
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_ISLAND_ID"), QStringLiteral("CS_MF_ID"),
                QStringLiteral("CS_NUMBER")},
               {key, 22, 5, 1, QString::number(key)});
    cad::TListCadStandForm list;
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID")},
                  {QStringLiteral("1")}, {}, {}, settings);
    list.show();
    // The island is picked on the plan window by a click inside it.
    runModals([](QDialog& dialog) {
        auto* w = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        EXPECT_EQ(w->Mode(), 5);
        // The pointer is moved to the spot before the click, in the order a real mouse would
        // produce the two events.
        w->PointerAt(QPointF(2000, 2000));
        w->ClickAt(QPointF(2000, 2000));
        return w->result();
    });
    const QString question = QStringLiteral("Острів містить стенди (2 шт). При видаленні острову всі стенди будуть видалені! "
                                            "\r\nПродовжити");
    // No is tried first, while island and stands are still there, and must leave both. The same
    // action is then repeated with Yes; the handler stays set, so the island is picked again by
    // the same click.
    messages->answer(core::mrNo);
    list.FindAction("DeleteIslandAction")->trigger();
    EXPECT_EQ(messages->texts(), QStringList{question});
    EXPECT_EQ(count(QStringLiteral("CAD_ISLAND")), 1);
    EXPECT_EQ(count(QStringLiteral("CAD_STAND")), 2);
    messages->clear();
    messages->answer(core::mrYes);
    list.FindAction("DeleteIslandAction")->trigger();
    EXPECT_EQ(messages->texts().value(0), question);
    EXPECT_EQ(count(QStringLiteral("CAD_ISLAND")), 0);
    // The stands go with their island in the same deletion, as the question announced.
    EXPECT_EQ(count(QStringLiteral("CAD_STAND")), 0);
}

TEST_F(CadStandListTest, TheIslandListShowsTheIslandsOfTheCurrentPlanOnlyAndWorksOnThem)
{
    insertPlan(22, QStringLiteral("А зал"), 1, QVariant(), QVariant());
    insertPlan(23, QStringLiteral("Б зал"), 1, QVariant(), QVariant());
    // Islands 5 and 6 belong to the plan that is current in the list, and 7 to the other one. If
    // the list ignored its plan, the third name would appear among the names collected.
    const auto island = [this](int key, int plan, const QString& name) {
        insert(QStringLiteral("CAD_ISLAND"),
               {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_SNAME"),
                QStringLiteral("CI_LAYOUT_X"), QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_VERTEX")},
               {key, plan, name, 0.0, 0.0, QStringLiteral("0;0;0\r\n1000;0;0\r\n1000;1000;0\r\n0;0;0")});
    };
    island(5, 22, QStringLiteral("Південний"));
    island(6, 22, QStringLiteral("Північний"));
    island(7, 23, QStringLiteral("Чужий"));
    // A new island asks for a filled-in own firm first.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_SNAME='Ф', M_LNAME='Фірма', M_CODE='1', M_VAT_VAL=20"),
                           {}, {}, false);
    });
    cad::TListCadStandForm list;
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID")},
                  {QStringLiteral("1")}, {}, {}, settings);
    list.show();
    ASSERT_EQ(list.CurrentPlanKey(), 22);
    QAction* show = list.FindAction("ShowListIslandAction");
    ASSERT_TRUE(show->isEnabled());
    QStringList names;
    QString title;
    int newPlan = 0, editedKey = 0;
    bool modalWindow = false;
    // The island list and the island editor both come through this handler. The list triggers
    // "new" and "edit" while it is open, and each opens an editor in a nested call. Key 0 marks a
    // record that is not stored yet, which tells the two apart.
    runModals([&](QDialog& dialog) {
        if (auto* editor = qobject_cast<cad::TCadIslandForm*>(&dialog)) {
            if (editor->Record()->asInteger(QStringLiteral("CI_KEY_ID")) == 0)
                newPlan = editor->Record()->asInteger(QStringLiteral("CI_LAYOUT_ID"));
            else editedKey = editor->Record()->asInteger(QStringLiteral("CI_KEY_ID"));
            return int(QDialog::Rejected);
        }
        auto* islands = qobject_cast<cad::TListCadIslandForm*>(&dialog);
        EXPECT_TRUE(islands);
        if (!islands) return int(QDialog::Rejected);
        title = islands->windowTitle();
        // A list opened from the main menu would sit in an MDI sub-window. Here it must be a
        // window of its own, as it was opened as a dialog.
        modalWindow = !qobject_cast<QMdiSubWindow*>(islands->parentWidget());
        db::Query* q = islands->ListQuery();
        for (q->first(); !q->eof(); q->next()) names << q->field(QStringLiteral("CI_SNAME")).asString();
        islands->FindAction("NewIslandAction")->trigger();
        EXPECT_TRUE(islands->Panel()->LocateRecord(QStringLiteral("CI_KEY_ID"), 6));
        // The state of the actions follows the current row and is not refreshed by moving to it
        // here, so it is brought up to date before it is checked.
        islands->UpdateActions();
        EXPECT_TRUE(islands->FindAction("EditIslandAction")->isEnabled());
        islands->FindAction("EditIslandAction")->trigger();
        return int(QDialog::Rejected);
    });
    show->trigger();
    EXPECT_EQ(title, QStringLiteral("CAD острови"));
    EXPECT_TRUE(modalWindow);
    EXPECT_EQ(names, (QStringList{"Південний", "Північний"}));
    EXPECT_EQ(newPlan, 22);
    EXPECT_EQ(editedKey, 6);
}

TEST_F(CadStandListTest, DeletingAnIslandOfTheIslandListThatHoldsStandsAsksFirst)
{
    insertPlan(22, QStringLiteral("Зал"), 1, QVariant(), QVariant());
    insert(QStringLiteral("CAD_ISLAND"),
           {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_SNAME"), QStringLiteral("CI_LAYOUT_X"),
            QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_VERTEX")},
           {5, 22, QStringLiteral("Острів"), 0.0, 0.0, QStringLiteral("0;0;0\r\n4000;0;0\r\n4000;2000;0\r\n0;0;0")});
    for (int key : {31, 32})
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_ISLAND_ID"), QStringLiteral("CS_MF_ID"),
                QStringLiteral("CS_NUMBER")},
               {key, 22, 5, 101, QString::number(key)});
    cad::TListCadIslandForm islands;
    // Parameters are passed as two lists of equal length, names and values, matched by position.
    // The plan's key is the only one given.
    islands.OpenList(QString(), QString(), {QStringLiteral("CL_KEY_ID")}, {QStringLiteral("22")}, {}, {}, settings);
    islands.show();
    ASSERT_EQ(islands.CurrentKey(), 5);
    const QString question = QStringLiteral("Острів містить стенди (2 шт). При видаленні острову всі стенди будуть видалені! "
                                            "\r\nПродовжити");
    // The order of the cases matters: after No there is still one island with two stands for the
    // round with Yes to delete.
    const struct {
        int answer;
        int islandsLeft, standsLeft;
    } cases[] = {{core::mrNo, 1, 2}, {core::mrYes, 0, 0}};
    for (const auto& c : cases) {
        messages->clear();
        messages->answer(c.answer);
        islands.UpdateActions();
        islands.FindAction("DeleteIslandAction")->trigger();
        EXPECT_EQ(messages->texts().value(0), question);
        EXPECT_EQ(count(QStringLiteral("CAD_ISLAND")), c.islandsLeft);
        EXPECT_EQ(count(QStringLiteral("CAD_STAND")), c.standsLeft);
    }
}

TEST_F(CadStandListTest, TheIslandListWithoutAPlanKeyStopsWithItsMessage)
{
    // Two ways of having no plan: no parameter at all, and a key of 0. Names are made to match the
    // values in length, so the first round passes two empty lists.
    for (const QStringList& values : {QStringList{}, QStringList{QStringLiteral("0")}}) {
        cad::TListCadIslandForm islands;
        const QStringList names = values.isEmpty() ? QStringList{} : QStringList{QStringLiteral("CL_KEY_ID")};
        try {
            islands.OpenList(QString(), QString(), names, values, names, values, settings);
            ADD_FAILURE() << "opened without a plan";
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Не переданий параметр - код плану!"));
        }
        // The query may not have been made yet or may be closed, and both are accepted. What must
        // not happen is a list left open on islands of no plan in particular.
        EXPECT_FALSE(islands.ListQuery() && islands.ListQuery()->isOpen());
    }
}

TEST_F(CadStandListTest, TheIslandListFiltersByItsTypeTreeStateAndUserAndChangesIslandsInAGroup)
{
    insertPlan(22, QStringLiteral("Зал"), 1, QVariant(), QVariant());
    const auto type = [this](int key, const QString& category, const QString& name, int value) {
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_PARENT_ID"), QStringLiteral("TP_PERIOD_ID"),
                QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_VALUE_INTEGER")},
               {key, 0, 1, category, name, value});
    };
    // The rows of two categories share one table. Type 200 has the value -1 and becomes the node
    // that shows all islands, while 201 and 202 each select their own.
    type(200, QStringLiteral("CadIslandType"), QStringLiteral("Усі"), -1);
    type(201, QStringLiteral("CadIslandType"), QStringLiteral("Кутовий"), 0);
    type(202, QStringLiteral("CadIslandType"), QStringLiteral("Центральний"), 0);
    type(301, QStringLiteral("CadIslandState"), QStringLiteral("Зайнятий"), 0);
    type(302, QStringLiteral("CadIslandState"), QStringLiteral("Вільний"), 0);
    // Island 5 differs from 6 and 7 in both type and state. A filter by type 202 therefore gives 6
    // and 7, and a filter by state 301 gives 5 alone.
    for (int key : {5, 6, 7})
        insert(QStringLiteral("CAD_ISLAND"),
               {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_SNAME"),
                QStringLiteral("CI_LAYOUT_X"), QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_VERTEX"),
                QStringLiteral("CI_TYPE"), QStringLiteral("CI_STATE")},
               {key, 22, QStringLiteral("Острів ") + QString::number(key), 0.0, 0.0,
                QStringLiteral("0;0;0\r\n1000;0;0\r\n1000;1000;0\r\n0;0;0"), key == 5 ? 201 : 202,
                key == 5 ? 301 : 302});
    cad::TListCadIslandForm islands;
    islands.OpenList(QString(), QString(), {QStringLiteral("CL_KEY_ID"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_CATEGORY")},
                     {QStringLiteral("22"), QStringLiteral("1"), QStringLiteral("CadIslandType")},
                     {QStringLiteral("PD_KEY_ID"), QStringLiteral("CL_KEY_ID")}, {QStringLiteral("1"), QStringLiteral("22")},
                     settings);
    islands.show();
    // Reads the keys behind the list and sorts them, so the checks are about which islands are
    // shown and not about their order.
    const auto shown = [&islands] {
        QList<int> keys;
        db::Query* q = islands.ListQuery();
        for (q->first(); !q->eof(); q->next()) keys << q->field(QStringLiteral("CI_KEY_ID")).asInteger();
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    ASSERT_TRUE(islands.TypeTree());
    EXPECT_EQ(shown(), (QList<int>{5, 6, 7}));
    // A window of its own wide enough for the name, type, state and area beside the filters.
    QApplication::processEvents();
    auto* grid = islands.Panel()->findChild<QTableView*>();
    ASSERT_TRUE(grid);
    // The four column widths come to 400 pixels, the least the grid must have beside the filters
    // for those columns to be seen without scrolling.
    EXPECT_GE(grid->viewport()->width(), 140 + 100 + 100 + 60);
    // Its menu in a bar of its own, with the group submenu.
    auto* bar = islands.findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    QStringList group;
    // The group submenu is two levels down: a menu of the bar, then the entry with its own menu.
    // Other entries are passed over, so the place of the submenu among them may change.
    for (QAction* a : bar->actions())
        if (QMenu* m = a->menu())
            for (QAction* item : m->actions())
                if (item->menu() && item->text() == QStringLiteral("Виконати"))
                    for (QAction* g : item->menu()->actions()) group << g->text();
    EXPECT_EQ(group, (QStringList{"Вибрати всі", "Змінити тип", "Змінити стан", "Змінити користувача"}));
    // The type tree filters at once; its all-rows node shows every island.
    islands.TypeTree()->LocateNode(202, true);
    EXPECT_EQ(shown(), (QList<int>{6, 7}));
    islands.TypeTree()->LocateNode(200, true);
    EXPECT_EQ(shown(), (QList<int>{5, 6, 7}));
    // The state waits for its button.
    islands.SetFilterValue(QStringLiteral("StateId"), 301);
    // Setting the value only prepares the filter; the list stays as it was until the action is
    // triggered. Triggering the action a second time takes the filter off again, though the value
    // stays set.
    EXPECT_EQ(shown(), (QList<int>{5, 6, 7}));
    QAction* byState = islands.FindAction("FStateIslandAction");
    ASSERT_TRUE(byState->isEnabled());
    byState->trigger();
    EXPECT_TRUE(byState->isChecked());
    EXPECT_EQ(shown(), (QList<int>{5}));
    byState->trigger();
    EXPECT_EQ(shown(), (QList<int>{5, 6, 7}));

    // Every island takes one state of the period's island states.
    islands.Panel()->SelectAllRows();
    islands.UpdateActions();
    QAction* state = islands.FindAction("GStateIslandAction");
    ASSERT_TRUE(state->isEnabled());
    // Fills in the parameter form as a user would: the chosen state goes into the field F1, and
    // the form's own save button closes it. The type tree must be there, since it offers the
    // states to choose from.
    runModals([](QDialog& dialog) {
        auto* form = qobject_cast<TParamsChangeForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        EXPECT_NE(form->TypeTree(), nullptr);
        form->Row()->setValue(QStringLiteral("F1"), 301);
        form->SaveBtnClick();
        return form->result();
    });
    state->trigger();
    // The keys of the states are joined into one text, so one comparison covers all three rows.
    // Island 5 had 301 already and islands 6 and 7 change to it from 302.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(CI_STATE) FROM (SELECT CI_STATE FROM CAD_ISLAND ORDER BY CI_KEY_ID)"))
                  .toString(),
              QStringLiteral("301,301,301"));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

TEST_F(CadStandListTest, ForcedUserFilterShowsOnlyTheCurrentUsersStandsAndIslands)
{
    insertPlan(22, QStringLiteral("Зал"), 1, QVariant(), QVariant());
    insert(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME")}, {8, QStringLiteral("Богдан")});
    const int me = settings.value(QStringLiteral("U_KEY_ID")).toInt();
    // Everything below rests on two different users. Were the current user 8, both rows would be
    // his and the filter could not be seen to work.
    ASSERT_NE(me, 8);
    for (int key : {31, 32}) {
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_MF_ID"), QStringLiteral("CS_NUMBER"),
                QStringLiteral("CS_MASTER_USER"), QStringLiteral("CS_IS_DELETED"), QStringLiteral("CS_DDATE")},
               {key, 22, 101, QString::number(key), key == 31 ? me : 8, 0, QDate(2026, 3, 1)});
        insert(QStringLiteral("CAD_ISLAND"),
               {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_SNAME"), QStringLiteral("CI_LAYOUT_X"),
                QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_VERTEX"), QStringLiteral("CI_MASTER_USER")},
               {key, 22, QString::number(key), 0.0, 0.0, QStringLiteral("0;0;0\r\n1000;0;0\r\n1000;1000;0\r\n0;0;0"),
                key == 31 ? me : 8});
    }
    // The query is taken as a parameter because stands and islands are compared in the same way.
    // Sorting keeps the order of the lists out of it.
    const auto keys = [](db::Query* q, const char* field) {
        QList<int> out;
        for (q->first(); !q->eof(); q->next()) out << q->field(QLatin1String(field)).asInteger();
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        // A copy is changed, so the fixture's own settings stay as they were and the two rounds do
        // not affect each other.
        core::SettingsList s = settings;
        s.setValue(QStringLiteral("Настройки: примусовий фільтр по користувачам"), forced ? QStringLiteral("-1") : QStringLiteral("0"));
        cad::TListCadStandForm stands;
        // The period's stands: the filters work on them.
        stands.OpenList(QString(), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID"), QStringLiteral("CS_DDATE")},
                        {QStringLiteral("1"), QStringLiteral("01.01.2026")}, {}, {}, s);
        // The current user is preset in the filter in both rounds. Only with the setting on is it
        // also applied: then row 31 alone is shown, otherwise both 31 and 32.
        EXPECT_EQ(stands.FilterValue(QStringLiteral("MasterUserId")), me);
        EXPECT_EQ(keys(stands.ListQuery(), "CS_KEY_ID"), forced ? QList<int>{31} : (QList<int>{31, 32}));
        cad::TListCadIslandForm islands;
        islands.OpenList(QString(), QString(), {QStringLiteral("CL_KEY_ID")}, {QStringLiteral("22")}, {}, {}, s);
        EXPECT_EQ(islands.FilterValue(QStringLiteral("MasterUserId")), me);
        EXPECT_EQ(keys(islands.ListQuery(), "CI_KEY_ID"), forced ? QList<int>{31} : (QList<int>{31, 32}));
    }
}

TEST_F(CadStandListTest, AGroupOfStandsTakesOneStateAndOneResponsibleUser)
{
    insertPlan(22, QStringLiteral("Зал"), 1, QVariant(), QVariant());
    // The state has the category and the period of the stands in this test, so it can be offered
    // as a choice for them.
    insert(QStringLiteral("TYPES"),
           {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_SNAME")},
           {72, QStringLiteral("CadStandState"), 1, QStringLiteral("Заброньований")});
    insert(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME")}, {8, QStringLiteral("Богдан")});
    for (int key : {31, 32, 33})
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_MF_ID"), QStringLiteral("CS_NUMBER"),
                QStringLiteral("CS_DDATE"), QStringLiteral("CS_IS_DELETED")},
               {key, 22, 101, QString::number(key), QDate::currentDate(), 0});
    cad::TListCadStandForm list;
    // The plan's stands.
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("CL_KEY_ID")},
                  {QStringLiteral("22")}, {}, {}, settings);
    list.show();
    ASSERT_FALSE(list.ListQuery()->eof());
    list.Panel()->SelectAllRows();
    // Selecting rows does not by itself switch the group actions on in this test, as no event loop
    // is running. Their state is worked out here before it is checked.
    core::UpdateActions(&list);
    ASSERT_TRUE(list.FindAction("GStateStandAction")->isEnabled());
    // The plan files of all of them are made in one go.
    EXPECT_TRUE(list.FindAction("PrintStandAction")->isEnabled());
    // LIST leaves nulls out, so a stand that was skipped would simply be absent from the text.
    // COALESCE turns it into 0, and a missed second stand would read "72,0,72". The field name
    // goes into both places marked %1.
    const auto column = [&](const char* field) {
        return value(QStringLiteral("SELECT LIST(COALESCE(%1, 0)) FROM (SELECT %1 FROM CAD_STAND ORDER BY CS_KEY_ID)")
                         .arg(QString::fromLatin1(field)))
            .toString();
    };
    runModals([](QDialog& dialog) {
        auto* form = qobject_cast<TParamsChangeForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        EXPECT_NE(form->TypeTree(), nullptr);
        form->Row()->setValue(QStringLiteral("F1"), 72);
        form->SaveBtnClick();
        return form->result();
    });
    list.FindAction("GStateStandAction")->trigger();
    EXPECT_EQ(column("CS_STATE"), QStringLiteral("72,72,72"));
    runModals([](QDialog& dialog) {
        auto* form = qobject_cast<TParamsChangeForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        auto* box = form->findChild<TDBLookupComboBox*>(QStringLiteral("F1LookupCB"));
        EXPECT_TRUE(box);
        if (!box) return int(QDialog::Rejected);
        // Setting the index from code does not send the activated signal, which Qt keeps for a
        // choice by the user. It is sent by hand on the next line, so that the form takes the
        // choice as if it had been clicked.
        box->setCurrentIndex(box->findText(QStringLiteral("Богдан")));
        Q_EMIT box->activated(box->currentIndex());
        form->SaveBtnClick();
        return form->result();
    });
    // The refreshed list selects again.
    list.Panel()->SelectAllRows();
    core::UpdateActions(&list);
    list.FindAction("GMasterUserStandAction")->trigger();
    // All three stands must carry the key of the user whose name was picked in the box, which
    // shows that the lookup stored the key and not the text.
    EXPECT_EQ(column("CS_MASTER_USER"), QStringLiteral("8,8,8"));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

TEST_F(CadStandListTest, TheStandListShowsEveryPlanButtonAndItsMenusStandiAndPlaniWithTheGroupSubmenu)
{
    insertPlan(22, QStringLiteral("Зал"), 1, QVariant(), QVariant());
    cad::TListCadStandForm list;
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID")},
                  {QStringLiteral("1")}, {}, {}, settings);
    // A fixed size makes the check of the buttons repeatable, since a tool bar hides what does not
    // fit its width. The events are then processed so that the layout is in place.
    list.resize(1000, 700);
    list.show();
    QApplication::processEvents();
    // Every plan and island action has a button in sight within the plans' panel.
    auto* bar = list.findChild<QWidget*>(QStringLiteral("PlanToolBar"));
    ASSERT_TRUE(bar);
    QStringList shown;
    // A button counts only if it is visible, lies wholly within the bar and has an action. One
    // pushed out past the edge exists but is not in sight, so it would be absent from the list.
    for (auto* b : bar->findChildren<QToolButton*>())
        if (b->isVisible() && bar->rect().contains(b->geometry()) && b->defaultAction())
            shown << b->defaultAction()->objectName();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"DeleteIslandAction", "EditCadLayoutAction", "EditIslandAction", "NewIslandAction",
                                  "ShowListIslandAction", "ViewCadLayoutAction"}));
    // The window's menus.
    QStringList titles;
    // The window hands its menus over in a property as a list of objects. Their order in it is
    // checked too, as it is the order in which they will stand in the menu bar.
    for (const QVariant& m : list.property("mergedMenus").toList())
        if (auto* menu = qobject_cast<QMenu*>(m.value<QObject*>())) titles << menu->title();
    EXPECT_EQ(titles, (QStringList{"Стенди", "Плани"}));
    // The group submenu in the menu and in the grid's popup, its attribute entry always off.
    for (QMenu* host : {list.WindowMenu(), list.PopupMenu()}) {
        // Searched anew in each of the two hosts. The submenu must be in both, with the same
        // entries in the same order.
        QMenu* group = nullptr;
        for (QAction* a : host->actions())
            if (a->menu() && a->text() == QStringLiteral("Виконати")) group = a->menu();
        ASSERT_TRUE(group);
        QStringList entries;
        for (QAction* a : group->actions()) entries << a->text();
        EXPECT_EQ(entries, (QStringList{"Вибрати всі", "Змінити тип", "Змінити стан", "Змінити користувача",
                                        "Обновити атрибути / штрих.", "Обновити номери стендів",
                                        "Встановити номер проекту", "До розсилки"}));
        // Changing the type belongs in the group submenu, so its action must not also stand
        // directly in the menu or the popup.
        for (QAction* a : host->actions()) EXPECT_NE(a->objectName(), QStringLiteral("GTypeStandAction"));
    }
    list.UpdateActions();
    QAction* attributes = list.findChild<QAction*>(QStringLiteral("GSetAttribStandAction"));
    ASSERT_TRUE(attributes);
    EXPECT_FALSE(attributes->isEnabled());
    EXPECT_EQ(attributes->toolTip(), QStringLiteral("Виконати оновлення атрибутів в схемах або заштрихувати"));
}

TEST_F(CadStandListTest, ChosenStandsGoIntoAMailingTitledWithTheTableAndTheDateAndSearchAndHistoryOpen)
{
    exchange::RegisterMail();
    // The destructor takes the mail registration back however the test ends, also when a failed
    // ASSERT leaves it early. Otherwise the tests that follow would run with mail registered.
    struct Unregister {
        ~Unregister() { exchange::UnregisterMail(); }
    } unregister;
    insertPlan(22, QStringLiteral("Зал"), 1, QVariant(), QVariant());
    // An ordinary mailing and not a template: the flag is 0. It belongs to the period in question
    // and is not marked as deleted, so the list of mailings can offer it.
    insert(QStringLiteral("EMAIL_TPL"),
           {QStringLiteral("ET_KEY_ID"), QStringLiteral("ET_SNAME"), QStringLiteral("ET_IS_TEMPLATE"), QStringLiteral("ET_PERIOD_ID"),
            QStringLiteral("ET_IS_DELETED")},
           {801, QStringLiteral("Запрошення"), 0, 1, 0});
    for (int key : {31, 32})
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_MF_ID"), QStringLiteral("CS_NUMBER"),
                QStringLiteral("CS_DDATE"), QStringLiteral("CS_IS_DELETED")},
               {key, 22, 101, QString::number(key), QDate(2026, 12, 1), 0});
    cad::TListCadStandForm list;
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("CL_KEY_ID")},
                  {QStringLiteral("22")}, {}, {}, settings);
    list.show();
    list.Panel()->SelectAllRows();
    core::UpdateActions(&list);
    QAction* toMailing = list.FindAction("GMessageStandAction");
    ASSERT_TRUE(toMailing->isEnabled());
    // The mailing list opens as a chooser. The handler moves to mailing 801 and runs the action
    // that selects it, and the dialog's own result goes back, so the stand list goes on only if a
    // mailing was really chosen.
    runModals([](QDialog& dialog) {
        auto* mailings = dynamic_cast<framework::ChoosableListWindow*>(&dialog);
        EXPECT_TRUE(mailings) << dialog.objectName().toStdString();
        if (!mailings) return int(QDialog::Rejected);
        EXPECT_TRUE(mailings->LocateRecord(QStringLiteral("ET_KEY_ID"), 801));
        TD1::ExecuteAction(dialog.findChild<QAction*>(QStringLiteral("SelectSendEmailAction")));
        return dialog.result();
    });
    toMailing->trigger();
    // No blank between the table's caption and the date.
    const QString title = QStringLiteral("Розсилка Cad Стенди") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // Each entry is written as stand key, title and document text. For stand 31 the last part is
    // "№ 31 від 01.12.2026", made from its number and its date, so a mix-up between the two stands
    // would show.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(EL_MASTER_ID || ':' || EL_DESC || ':' || EL_DOC_DESC, '|') FROM (SELECT * "
                                   "FROM EMAIL_LIST WHERE EL_EMAIL_TPL_ID=801 AND EL_MASTER_TABLE='CAD_STAND' ORDER BY "
                                   "EL_MASTER_ID)"))
                  .toString(),
              QStringLiteral("31:%1:№ 31 від 01.12.2026|32:%1:№ 32 від 01.12.2026").arg(title));

    // "Розширений пошук" and "Історія" open their windows over the current stand.
    ASSERT_TRUE(list.Panel()->LocateRecord(QStringLiteral("CS_KEY_ID"), 32));
    core::UpdateActions(&list);
    QStringList opened;
    // The windows are told apart by their class names, so their types need not be known here. They
    // are closed at once, and the order of the names is the order of the two triggers.
    runModals([&opened](QDialog& dialog) {
        opened << QString::fromLatin1(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    for (const char* name : {"FindStandAction", "ShowHistoryStandAction"}) {
        QAction* a = list.FindAction(name);
        EXPECT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    EXPECT_EQ(opened, (QStringList{"TSearchAdvancedForm", "TDocHistoryForm"}));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

TEST_F(CadStandListTest, TheProjectNumberOfAGroupIsTheStandsNumberCutTo30)
{
    insertPlan(22, QStringLiteral("Зал"), 1, QVariant(), QVariant());
    const QString longNumber = QStringLiteral("Стенд-12345678901234567890123456789");
    // Six characters of "Стенд-" and 29 digits make 35, five more than the project number takes.
    // The guard keeps the test meaningful if the text is changed.
    ASSERT_EQ(longNumber.size(), 35);
    // The three cases are a number that must be cut, one short enough to go over whole, and a
    // stand with no project.
    const struct {
        int key;
        QString number;
        int project; // 0: no project link
    } stands[] = {{31, longNumber, 90}, {32, QStringLiteral("Б-2"), 91}, {33, QStringLiteral("В-3"), 0}};
    for (const auto& s : stands) {
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_MF_ID"), QStringLiteral("CS_NUMBER")},
               {s.key, 22, 1, s.number});
        if (!s.project) continue;
        insert(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_MF_ID"), QStringLiteral("PK_NUMBER"),
                                          QStringLiteral("PK_IS_DELETED")},
               {s.project, 1, QStringLiteral("старий"), 0});
        // In the link the project is the master and the stand the slave. Its own key is the
        // stand's plus 100, so 131 and 132, which only serves to keep the links apart.
        insert(QStringLiteral("TBL_SLAVE"),
               {QStringLiteral("TS_KEY_ID"), QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_SLAVE_ID"),
                QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
               {s.key + 100, s.project, s.key, QStringLiteral("PROEKT"), QStringLiteral("CAD_STAND")});
    }
    const auto numbers = [&] {
        return value(QStringLiteral("SELECT LIST(PK_NUMBER, '|') FROM (SELECT PK_NUMBER FROM PROEKT ORDER BY PK_KEY_ID)"))
            .toString();
    };
    cad::TListCadStandForm list;
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID")},
                  {QStringLiteral("1")}, {}, {}, settings);
    QAction* action = list.FindAction("GSetProektNumberAction");
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->toolTip().contains(QStringLiteral("з рештою списку стендів")));
    // Stands without a project change nothing; text that is no key never reaches the SQL.
    list.SetProjectNumbers(QStringLiteral("33"));
    // The write of nothing still ends, committed: no transaction is left open.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    list.SetProjectNumbers(QStringLiteral("33) OR (1=1"));
    EXPECT_EQ(numbers(), QStringLiteral("старий|старий"));
    // A blank after the comma is accepted, and the stand without a project does not stop the
    // others from being changed.
    list.SetProjectNumbers(QStringLiteral("31, 32,33"));
    // The first 30 characters are "Стенд-" and 24 digits. The second number is not padded, and a
    // link mistaken for another would swap the two.
    EXPECT_EQ(numbers(), longNumber.left(30) + QStringLiteral("|Б-2"));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

TEST_F(CadStandListTest, ThePeriodsPlansAreListedBesideTheStandsAndAPlanIsLookedAtWhole)
{
    // Plans 11, 12 and 13 belong to period 1 through the first, second and third period field in
    // turn, so each of the three fields is needed to find them all. Plan 14 has no link to the
    // period and must stay out.
    insertPlan(11, QStringLiteral("Б основний"), 1, QVariant(), QVariant());
    insertPlan(12, QStringLiteral("В другий"), 2, 1, QVariant());
    insertPlan(13, QStringLiteral("А третій"), 3, QVariant(), 1);
    insertPlan(14, QStringLiteral("Чужий"), 2, QVariant(), QVariant());
    EXPECT_TRUE(framework::ListKeyOpens(QStringLiteral("PERIOD>CAD_STAND")));
    cad::TListCadStandForm list;
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID")},
                  {QStringLiteral("1")}, {}, {}, settings);
    list.show();
    // Sorted by name across all three fields: the third plan comes first because of its letter,
    // not because of its key.
    EXPECT_EQ(planNames(list), (QStringList{"А третій", "Б основний", "В другий"}));
    EXPECT_TRUE(list.ListQuery()->isOpen());
    // "Обновити номери стендів" has no operation for CAD stands and says so.
    QAction* numbers = list.FindAction("GSetNumberStandAction");
    ASSERT_TRUE(numbers);
    EXPECT_FALSE(numbers->isEnabled());
    EXPECT_EQ(numbers->toolTip(), QStringLiteral("Для CAD стендів обновлення номерів не виконує жодної дії"));
    // Print, mail, search, history and the group changes are here now.
    for (const char* name : {"PrintStandAction", "GMessageStandAction", "MessageStandAction", "FindStandAction",
                             "ShowHistoryStandAction", "GTypeStandAction", "GStateStandAction", "GMasterUserStandAction"}) {
        QAction* a = list.FindAction(name);
        ASSERT_TRUE(a) << name;
        EXPECT_FALSE(a->toolTip().contains(QStringLiteral("з рештою списку стендів"))) << name;
    }
    EXPECT_TRUE(list.FindAction("NewStandAction")->isEnabled());
    // The island actions of a plan with its drawing.
    for (const char* name : {"NewIslandAction", "EditIslandAction", "DeleteIslandAction", "ShowListIslandAction"}) {
        QAction* a = list.FindAction(name);
        ASSERT_TRUE(a) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    QAction* view = list.FindAction("ViewCadLayoutAction");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isEnabled());
    int mode = -1, minor = 0;
    double step = 0;
    QRectF shown, drawing;
    // The window is measured while it is open. It is shown and fitted first, as the visible part
    // of the scene has no meaning before the view has its size.
    runModals([&](QDialog& dialog) {
        auto* window = qobject_cast<cad::TCadDrawForm*>(&dialog);
        EXPECT_TRUE(window);
        if (!window) return int(QDialog::Rejected);
        window->show();
        window->FitToWindow();
        mode = window->Mode();
        minor = window->GridMinor();
        step = window->GridStep();
        QGraphicsView* v = window->Navigator();
        shown = v->mapToScene(v->viewport()->rect()).boundingRect();
        drawing = v->scene()->items().first()->boundingRect();
        return int(QDialog::Rejected);
    });
    view->trigger();
    EXPECT_EQ(mode, 1);
    // The grid is that of insertPlan, so the list passed on the values of the plan's row and not
    // the defaults of a new plan.
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(step, 3000.0);
    // Fitted to the whole drawing: all of it in sight, and it fills one side.
    EXPECT_TRUE(shown.adjusted(-1, -1, 1, 1).contains(drawing)) << shown.width() << " " << drawing.width();
    // Each ratio tells how much more is visible than the drawing needs. A hall of 10000 by 6000 in
    // a wide window may give 1.4 across and 1.03 down; the smaller one must stay under 1.05, so
    // one direction is filled.
    EXPECT_LT(std::min(shown.width() / drawing.width(), shown.height() / drawing.height()), 1.05);

    saveTarget = dir.filePath(QStringLiteral("from-list.dxf"));
    list.FindAction("SaveCadLayoutAction")->trigger();
    QFile copy(saveTarget);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Saving from the list gives the stored bytes unchanged, the same as saving from the editor
    // does.
    EXPECT_EQ(copy.readAll(), planBytes());
    EXPECT_EQ(asked.last(), QStringLiteral("Вкажіть файл для збереження"));
}

// A failure in the stand list is told under the list's caption, as the user knows the
// window, not under the name of its class.
TEST_F(CadStandListTest, APlanWhoseDrawingCannotBeReadIsRefusedByItsOwnName)
{
    // The bytes contain zeros, so their length of 11 is given explicitly; otherwise only the first
    // six would be stored. The row is inserted directly, since the editor refuses to add such a
    // file.
    insert(QStringLiteral("CAD_LAYOUT"),
           {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID"),
            QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE"), QStringLiteral("CL_GRID_STEP"),
            QStringLiteral("CL_GRID_MINOR")},
           {15, QStringLiteral("Зал DWG"), 1, QStringLiteral("hall B.dwg"), QByteArray("AC1018\0\0\0\0\0", 11), 1000.0, 1});
    settings.setValue(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2000"));
    // The list is opened through the dispatcher and not made here, so it becomes a window of the
    // main form with the caption the user would see.
    d2->OpenTableList(QStringLiteral("PERIOD>CAD_STAND"), false, &settings);
    cad::TListCadStandForm* list = nullptr;
    // The dispatcher does not hand the list back here, so it is looked for among the sub-windows
    // by its type.
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
        if (auto* l = qobject_cast<cad::TListCadStandForm*>(sub->widget())) list = l;
    ASSERT_TRUE(list);
    const QString caption = list->windowTitle();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("[Періоди>Cad Стенди]"))) << caption.toStdString();
    ASSERT_EQ(list->CurrentPlanKey(), 15);
    QAction* view = list->FindAction("ViewCadLayoutAction");
    ASSERT_TRUE(view);
    // A disabled action ignores trigger, and the test would then pass the check for no window
    // without trying anything. Its state is therefore brought up to date and asserted first.
    core::UpdateAction(view);
    ASSERT_TRUE(view->isEnabled());
    // What the action throws reaches the application's handler from the action's own slot,
    // as the list's: nothing passes through Qt's frames to the caller.
    QStringList opened;
    // Records a window of any kind instead of failing inside the handler, so that the failure text
    // below can name what was opened.
    runModals([&opened](QDialog& dialog) {
        opened << QString::fromLatin1(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    messages->clear();
    view->trigger();
    EXPECT_TRUE(opened.isEmpty()) << "an unreadable drawing must not open a plan window: " << opened.join(u',').toStdString();
    // Refused by the plan's own name with OK, as adding such a drawing is; not as a failure
    // of the program with a retry.
    ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(messages->texts().first(), QStringLiteral("Креслення «hall B.dwg» не відкрито.\r\nФайли DWG програма не "
                                                        "читає: збережіть креслення у форматі DXF"));
    // The only button offered is OK: trying again cannot make the file readable.
    EXPECT_EQ(messages->messages().first().buttons, core::mbOK);
}

} // namespace

namespace {

using P = std::array<double, 3>;

// Opens the plan window by itself in a given mode, without the editor or the lists. Tests feed it
// points in plan coordinates through PointerAt and ClickAt and then read the contour, the status
// text and the result.
class PlanWindowTest : public CadLayoutTest {
protected:
    // The window keeps a pointer to the caller's result and writes into it on saving. The caller
    // declares the result before the window, so it is destroyed after it. The default grid of 1000
    // with one subdivision makes points snap to every 500.
    std::unique_ptr<cad::TCadDrawForm> window(int mode, cad::TResultItem& result, int minor = 1, double step = 1000)
    {
        auto w = std::make_unique<cad::TCadDrawForm>();
        w->PreparePlanWindow(mode, minor, step, planFile, &result);
        w->show();
        return w;
    }
    // The key goes straight to the widget, so the test does not depend on which window has the
    // focus.
    static void pressEscape(QWidget* w)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    // Turns the stored text back into points, so that contours are compared by their numbers and
    // not by how these are written.
    static QList<P> points(const QString& text)
    {
        cad::TPointList list;
        cad::ParseVertexText(text, list);
        return list;
    }
};

// With one subdivision the step is halved: 1249.9 is nearer to 1000 and 1250, halfway to 1500,
// goes up. Halves go up below zero as well, so -500 on a step of 1000 gives 0 and -600 gives
// -1000. A step as small as 0.0004 leaves the value as it is.
TEST_F(PlanWindowTest, GridSnappingRoundsToTheNearestPointOnBothSidesOfTheOrigin)
{
    const struct {
        double value, step;
        int minor;
        double snapped;
    } cases[] = {{1249.9, 1000, 1, 1000}, {1250, 1000, 1, 1500}, {1750.1, 1000, 1, 2000}, {-900, 1000, 1, -1000},
                 {-1750.1, 1000, 0, -2000}, {-400, 1000, 0, 0}, {-500, 1000, 0, 0}, {-600, 1000, 0, -1000},
                 {12.3456, 0.0004, 0, 12.3456}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(cad::TCadDrawForm::SnapToGrid(c.value, c.step, c.minor), c.snapped)
            << c.value << " step " << c.step << " minor " << c.minor;
}

TEST_F(PlanWindowTest, ThePointerCoordinatesShowADecimalComma)
{
    cad::TResultItem result;
    auto w = window(1, result);
    // Both signs are used, because the sign and the decimal comma have to come out right for each
    // coordinate.
    w->PointerAt(QPointF(12801.3, -250.7));
    auto* coords = w->findChild<QLabel*>(QStringLiteral("CoordsPanel"));
    ASSERT_TRUE(coords);
    EXPECT_EQ(coords->text(), QStringLiteral("X: 12801,3;  Y: -250,7"));
}

// A coordinate of ten digits shows whole, and the panel keeps its width as the pointer moves.
TEST_F(PlanWindowTest, TheCoordinatePanelShowsLargeCoordinatesWhole)
{
    cad::TResultItem result;
    auto w = window(1, result);
    auto* coords = w->findChild<QLabel*>(QStringLiteral("CoordsPanel"));
    ASSERT_TRUE(coords);
    // Each value is rounded to one decimal, 21.46 at the end becoming 21,5, and all the digits
    // before the comma stay. A number printed with too few significant digits would lose them or
    // turn to an exponent.
    w->PointerAt(QPointF(5550000021.46, -5550000021.46));
    QApplication::processEvents();
    EXPECT_EQ(coords->text(), QStringLiteral("X: 5550000021,5;  Y: -5550000021,5"));
    EXPECT_GE(coords->width(), coords->sizeHint().width()) << coords->width() << " < " << coords->sizeHint().width();
    // The hint alone could be satisfied by a label whose frame takes part of the width, so the
    // inner width is also compared with the text as measured in the label's own font.
    EXPECT_GE(coords->contentsRect().width(), coords->fontMetrics().horizontalAdvance(coords->text()));
    const int wide = coords->width();
    // The short text needs far less room. The panel must still keep the width it had, or what
    // stands beside it would jump as the pointer moves.
    w->PointerAt(QPointF(1, 2));
    QApplication::processEvents();
    EXPECT_EQ(coords->width(), wide);
}

// The whole plan fitted into the window keeps a margin from its border on every side.
TEST_F(PlanWindowTest, TheFittedPlanKeepsAMarginFromTheWindowsBorder)
{
    cad::TResultItem result;
    auto w = window(1, result);
    w->resize(900, 600);
    QApplication::processEvents();
    QGraphicsView* view = w->Navigator();
    QGraphicsItem* plan = nullptr;
    // The widest item of the scene is taken for the plan, as its picture spans more than the small
    // items drawn with it.
    for (QGraphicsItem* item : view->scene()->items())
        if (!plan || item->boundingRect().width() > plan->boundingRect().width()) plan = item;
    ASSERT_TRUE(plan);
    // Used before and after the zoom. The plan's rectangle is turned into pixels and each of its
    // four distances from the view's edge must be at least 8. In the tighter direction the two
    // distances together may be at most 28, so the plan is not merely small in the middle.
    const auto check = [&] {
        const QRect shown = view->mapFromScene(plan->sceneBoundingRect()).boundingRect();
        const QRect port = view->viewport()->rect();
        const int margins[] = {shown.left() - port.left(), port.right() - shown.right(), shown.top() - port.top(),
                               port.bottom() - shown.bottom()};
        for (int m : margins) EXPECT_GE(m, 8) << shown.left() << "," << shown.top() << " " << shown.right() << "," << shown.bottom();
        // Fitted: close to the border in one direction.
        EXPECT_LE(std::min(margins[0] + margins[1], margins[2] + margins[3]), 2 * 12 + 4);
    };
    check();
    // The middle button's double click fits the plan again after a zoom.
    view->scale(3, 3);
    // The event goes to the viewport and not to the view, because that is the widget that receives
    // the mouse in a scroll area.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)),
                    Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &dbl);
    check();
}

TEST_F(PlanWindowTest, TheMoveCaptionOfAnIslandFitsTheToolPanel)
{
    cad::TResultItem result;
    auto w = window(8, result);
    // Three points are the fewest that can be closed. The caption for moving is looked at once the
    // contour is finished, and in this mode it speaks of an island.
    for (QPointF p : {QPointF(0, 0), QPointF(2000, 0), QPointF(2000, 2000)}) w->ClickAt(p);
    w->FinishStandAction->trigger();
    auto* caption = w->findChild<QLabel*>(QStringLiteral("MovePanelST"));
    auto* panel = w->findChild<QWidget*>(QStringLiteral("ToolPanel"));
    ASSERT_TRUE(caption && panel);
    EXPECT_EQ(caption->text(), QStringLiteral("Перемістити острів"));
    EXPECT_LE(caption->minimumSizeHint().width(), panel->width());
}

// The measurement box of an open contour stays in the view's corner after the view was
// zoomed and panned (scrolling the view moves its child widgets along).
TEST_F(PlanWindowTest, TheMeasurementBoxStaysInTheViewsCornerAfterZoomAndPan)
{
    cad::TResultItem result;
    auto w = window(7, result);
    QApplication::processEvents();
    // The box belongs to an open contour, so one point is set first and the contour is left
    // unfinished.
    w->ClickAt(QPointF(0, 0));
    QGraphicsView* v = w->Navigator();
    testsupport::rollWheel(v->viewport(), 3);
    // The two bars are moved in opposite directions after the zoom, so a box carried along with
    // the content would be off in both x and y.
    v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + 120);
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() - 90);
    w->PointerAt(QPointF(2000, 1000));
    auto* box = w->findChild<QLabel*>(QStringLiteral("MeasureBox"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->pos(), QPoint(0, 0));
    // The distance across from the first point is 2000 units and is shown in metres.
    EXPECT_TRUE(box->text().contains(QStringLiteral("2,00")));
}

TEST_F(PlanWindowTest, AContourClosesOnItsFirstPointWithItsAreaAndCrossingPointsAreRefused)
{
    cad::TResultItem result;
    auto w = window(7, result);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Редагування контуру стенду"));
    EXPECT_EQ(w->Navigator()->backgroundBrush().color(), QColor(Qt::black));
    // Four corners without the return to the start make an open contour, and saving is not
    // possible yet.
    for (QPointF p : {QPointF(0, 0), QPointF(1000, 0), QPointF(1000, 1000), QPointF(0, 1000)}) w->ClickAt(p);
    EXPECT_FALSE(w->SaveAction->isEnabled());
    w->ClickAt(QPointF(40, -30)); // snaps to (0, 0)
    EXPECT_TRUE(w->ContourClosed());
    // The square is 1000 by 1000 units, one metre each way, hence 1,00.
    EXPECT_EQ(w->StatusText(), QStringLiteral("Замкнений контур. Площа: 1,00"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("MovePanelST"))->text(), QStringLiteral("Перемістити стенд"));
    // Undo reopens it.
    w->UndoStandAction->trigger();
    EXPECT_FALSE(w->ContourClosed());
    // Undo takes back only the closing point. The four corners remain, so one more click on the
    // first point closes the contour again.
    EXPECT_EQ(w->Contour().size(), 4);
    w->ClickAt(QPointF(0, 0));
    ASSERT_TRUE(w->SaveAction->isEnabled());
    w->SaveAction->trigger();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // The closing point is part of the stored text, so four corners give five points. In this mode
    // they keep their plan coordinates, with 0 as the third number.
    EXPECT_EQ(points(result.Text), (QList<P>{{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}, {0, 0, 0}}));
    EXPECT_EQ(result.Area, 1.0);
    EXPECT_EQ(result.Point, (P{0, 0, 0}));

    // Each new side is refused for another reason: it goes on along the same line, it runs back
    // over the last side, it cuts the first side, or it has no length. In the third case the line
    // from (1000, 1000) to (500, -500) meets y = 0 at x of about 667, inside that side.
    const struct {
        QList<QPointF> before;
        QPointF refused;
    } crossings[] = {{{{0, 0}, {1000, 0}}, {2000, 0}},
                     {{{0, 0}, {1000, 0}}, {500, 0}},
                     {{{0, 0}, {1000, 0}, {1000, 1000}}, {500, -500}},
                     {{{0, 0}}, {0, 0}}};
    for (const auto& c : crossings) {
        // A fresh window and result for each case, so a refusal cannot be the effect of points
        // left from the case before.
        cad::TResultItem r;
        auto x = window(7, r);
        for (QPointF p : c.before) x->ClickAt(p);
        x->ClickAt(c.refused);
        EXPECT_EQ(x->StatusText(), QStringLiteral("Перетин контуру!")) << c.refused.x() << "," << c.refused.y();
        // A refused point is not kept, so the user can go on from the last good one.
        EXPECT_EQ(x->Contour().size(), c.before.size());
    }
}

TEST_F(PlanWindowTest, FinishClosesThreePointsAndIslandsComeBackFromTheirCorner)
{
    cad::TResultItem result;
    auto w = window(7, result);
    for (QPointF p : {QPointF(0, 0), QPointF(1000, 0), QPointF(1000, 1000)}) w->ClickAt(p);
    // Finishing adds the first point as the fourth and does not close the window. The triangle is
    // half of the one-metre square, so the area reads 0,50.
    w->FinishStandAction->trigger();
    EXPECT_EQ(w->Contour().size(), 4);
    EXPECT_TRUE(w->ContourClosed());
    EXPECT_EQ(w->StatusText(), QStringLiteral("Замкнений контур. Площа: 0,50"));
    EXPECT_TRUE(w->isVisible());

    cad::TResultItem island;
    auto i = window(8, island);
    for (QPointF p : {QPointF(5000, 3000), QPointF(6000, 3000), QPointF(6000, 4000), QPointF(5000, 3000)}) i->ClickAt(p);
    i->SaveAction->trigger();
    // An island is stored as a place and a shape: the corner (5000, 3000) goes into Point and is
    // taken off each point, so (6000, 4000) becomes (1000, 1000). Moving the island later changes
    // its place only.
    EXPECT_EQ(island.Point, (P{5000, 3000, 0}));
    EXPECT_EQ(points(island.Text), (QList<P>{{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 0, 0}}));

    cad::TResultItem rect;
    // In this mode two opposite corners are enough. The first click leaves the window open and the
    // second one accepts it, without the save action. The contour then starts at the upper left
    // corner and runs down, across and up again.
    auto r = window(9, rect);
    r->ClickAt(QPointF(1000, 2000));
    EXPECT_TRUE(r->isVisible());
    r->ClickAt(QPointF(3000, 5000));
    EXPECT_EQ(r->result(), QDialog::Accepted);
    EXPECT_EQ(points(rect.Text),
              (QList<P>{{1000, 5000, 0}, {1000, 2000, 0}, {3000, 2000, 0}, {3000, 5000, 0}, {1000, 5000, 0}}));
}

TEST_F(PlanWindowTest, EscapeAsksBeforeThrowingAContourAway)
{
    cad::TResultItem result;
    // With no point set there is nothing to lose, so Escape closes the window without a question.
    auto empty = window(7, result);
    pressEscape(empty.get());
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_FALSE(empty->isVisible());

    auto w = window(7, result);
    w->ClickAt(QPointF(0, 0));
    // The answer is prepared before the key is sent, since the question is asked while the key is
    // handled. No keeps the window open together with its contour.
    messages->answer(core::mrNo);
    pressEscape(w.get());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Закрити вікно та відмінити зміни?")});
    EXPECT_TRUE(w->isVisible());
}

} // namespace

namespace {

TEST_F(CadLayoutTest, OutputSettingsOfAPlanNeverSavedAreTheDefaultsAndWhatIsSavedComesBack)
{
    // The profile's settings, as a logged-in profile keeps them.
    data::MemDataSet profile;
    // An in-memory table of one row stands for the stored profile. The ini object keeps its text
    // in the memo field of that row, which is why a row is added and posted before the object is
    // made.
    profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                          {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
    profile.createDataSet();
    profile.append();
    profile.post();
    td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    cad::TCadDrawSettings s;
    // Plan 77 has nothing saved, so these values come from the defaults. Export and print have
    // separate ones, for example a different format and colour mode for each.
    cad::LoadCadOutputSettings(77, s);
    EXPECT_EQ(s.Export.FormatId, 10);
    EXPECT_EQ(s.Export.SizeId, 3);
    EXPECT_EQ(s.Export.ColorMode, 1);
    EXPECT_EQ(s.Export.ZoneId, -2);
    EXPECT_EQ(s.Export.ConfigId, -1);
    EXPECT_EQ(s.Export.PageName, QStringLiteral("Model"));
    EXPECT_EQ(s.Export.Name, QStringLiteral("export"));
    // On the desktop, one separator between the folder and the name.
    EXPECT_EQ(s.Export.FileName, QDir(core::UserFilesFolder()).filePath(QStringLiteral("export")));
    EXPECT_FALSE(s.Export.FileName.contains(QStringLiteral("//"))) << s.Export.FileName.toStdString();
    EXPECT_EQ(s.Print.FormatId, 2);
    EXPECT_EQ(s.Print.SizeId, 3);
    EXPECT_EQ(s.Print.ColorMode, 2);
    EXPECT_EQ(s.Print.Name, QStringLiteral("print"));
    EXPECT_TRUE(s.IsUseNullWidth);
    EXPECT_EQ(s.EditorLayers, QStringLiteral("_red_line"));
    // The changes touch both groups and one general switch, and include a name in Cyrillic, so a
    // value saved under the wrong group or in a lossy encoding would be noticed.
    s.Export.FormatId = 4;
    s.Export.ZoneId = 12;
    s.Print.ColorMode = 1;
    s.Print.PageName = QStringLiteral("Аркуш 1");
    s.IsShowLWeight = false;
    cad::SaveCadOutputSettings(77, s);
    cad::TCadDrawSettings back, other;
    cad::LoadCadOutputSettings(77, back);
    // Plan 78 still gets the default, so the settings are kept for each plan's key and do not leak
    // from one plan to another.
    cad::LoadCadOutputSettings(78, other);
    EXPECT_EQ(back.Export.FormatId, 4);
    EXPECT_EQ(back.Export.ZoneId, 12);
    EXPECT_EQ(back.Print.ColorMode, 1);
    EXPECT_EQ(back.Print.PageName, QStringLiteral("Аркуш 1"));
    EXPECT_FALSE(back.IsShowLWeight);
    EXPECT_EQ(other.Export.FormatId, 10);
    EXPECT_TRUE(profile.asString(QStringLiteral("Ini")).contains(QStringLiteral("[CAD значення]")));
    // The ini object works on the local profile table, so it is taken out before that table is
    // destroyed at the end of this test.
    td1->SetProfileIni(nullptr);
}

// State tells the save what to do with each element: 1 inserts, 2 updates the row named by Id and
// 3 deletes it. One call here does all three for plan 9.
TEST_F(CadLayoutTest, FreeElementsAreInsertedUpdatedAndDeletedInOneWrite)
{
    insert(QStringLiteral("CAD_ELEMENT"), {QStringLiteral("CEL_KEY_ID"), QStringLiteral("CEL_LAYOUT_ID"), QStringLiteral("CEL_LAYER")},
           {501, 9, QStringLiteral("old")});
    insert(QStringLiteral("CAD_ELEMENT"), {QStringLiteral("CEL_KEY_ID"), QStringLiteral("CEL_LAYOUT_ID"), QStringLiteral("CEL_LAYER")},
           {502, 9, QStringLiteral("gone")});
    std::vector<cad::TElementItem> elements(3);
    elements[0].State = 1;
    elements[0].ElementCode = 3;
    elements[0].Layer = QStringLiteral("new");
    elements[0].Vertices = QStringLiteral("0;0;0\r\n1000;0;0");
    elements[1].State = 2;
    elements[1].Id = 501;
    elements[1].Layer = QStringLiteral("changed");
    elements[2].State = 3;
    elements[2].Id = 502;
    EXPECT_TRUE(cad::SaveCadElements(9, elements));
    // Two rows before, one more and one less, so two again. The two queries after this tell which
    // ones they are.
    EXPECT_EQ(count(QStringLiteral("CAD_ELEMENT")), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT CEL_LAYER FROM CAD_ELEMENT WHERE CEL_KEY_ID=501")).toString(), QStringLiteral("changed"));
    EXPECT_EQ(value(QStringLiteral("SELECT CEL_ELEMENTCODE FROM CAD_ELEMENT WHERE CEL_LAYER='new'")).toInt(), 3);
    // The test gives no user name, so the save itself has to fill it in for a new element.
    EXPECT_FALSE(value(QStringLiteral("SELECT CEL_USERNAME FROM CAD_ELEMENT WHERE CEL_LAYER='new'")).toString().isEmpty());
    // The save leaves the caller's list as it was. The element is still marked as new afterwards,
    // so a caller that saves the same list again has to reset the states or load the elements
    // anew.
    EXPECT_EQ(elements[0].State, 1);

    // A failure on the way (a layer name too long for its column) rolls the whole write back.
    std::vector<cad::TElementItem> failing(2);
    failing[0].State = 3;
    failing[0].Id = 501;
    failing[1].State = 1;
    failing[1].Layer = QString(300, u'x');
    QStringList shown;
    // Catches the message in a local list and answers OK. The answerer refers to that list, so it
    // is taken away right after the call.
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        shown << r.text;
        return int(core::mrOk);
    });
    EXPECT_FALSE(cad::SaveCadElements(9, failing));
    core::setMessageAnswerer({});
    EXPECT_EQ(count(QStringLiteral("CAD_ELEMENT")), 2);
    // The database's own message is shown, not dropped.
    ASSERT_EQ(shown.size(), 1);
    // The wording depends on the database, so either the column's name or one of two usual words
    // for a value that is too long will do, in upper or lower case.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("CEL_LAYER"), Qt::CaseInsensitive) ||
                shown[0].contains(QStringLiteral("truncation"), Qt::CaseInsensitive) ||
                shown[0].contains(QStringLiteral("overflow"), Qt::CaseInsensitive))
        << shown[0].toStdString();
}

} // namespace
