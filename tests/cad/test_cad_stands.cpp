// The editor of a CAD stand over a real database: its defaults, its contour drawn inside
// its island in the plan window, and its save with the project it belongs to.
#include "CadEditorFixture.h"

#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadStandForm.h"
#include "cad/editor/CadUtils.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/RequiredFieldLine.h"
#include "core/settings/Rights.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/data/MemDataSet.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QComboBox>
#include "core/session/TD1.h"
#include "framework/dm2/ChoosableList.h"
#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the CAD stand editor on a real database, with a scripted runner standing in for the modal
// dialogs it opens. SetUp stores one plan (key 3) and the records a stand refers to, among them
// the island 5 that the tests look for. A test then opens the editor, changes its record or
// triggers its actions, and checks the record, the messages, the focus and the stored rows. The
// runner, the query answerer and the history hook must be set before the action that calls on
// them.
class CadStandTest : public testsupport::CadEditorTest {
protected:
    // The base set-up comes first, since the inserts need its database; if it fails fatally, SetUp
    // stops before them. The island is a 4000 by 2000 rectangle placed at (10000, 10000).
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CadEditorTest::SetUp());
        addPlan(3);
        addStandRecords(QPointF(10000, 10000), QStringLiteral("0;0;0\r\n4000;0;0\r\n4000;2000;0\r\n0;2000;0\r\n0;0;0"),
                        QStringLiteral("Заброньований"));
    }
    // Stores a plan whose drawing is a new DXF. The drawing is saved to the test's folder and its
    // bytes are read back into CL_FILE, so the editor loads a real file from the database. A
    // second call with another key gives a new stand two plans to choose from. If the file can't
    // be opened, the helper returns before the insert.
    void addPlan(int key)
    {
        auto d = cad::DxfDrawing::CreateNew();
        const QString path = dir.filePath(QStringLiteral("hall%1.dxf").arg(key));
        d->Save(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        insert(QStringLiteral("CAD_LAYOUT"),
               {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_SNAME"),
                QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE"), QStringLiteral("CL_GRID_STEP"),
                QStringLiteral("CL_GRID_MINOR")},
               {key, 1, QStringLiteral("Зал %1").arg(key), QStringLiteral("hall.dxf"), f.readAll(), 1000.0, 1});
    }
    // Key 0 stands for a new stand: InitNewStand fills in its defaults after OpenStand has set the
    // form up. Any other key opens the stored row. The form is shown because the tests check
    // visibility and focus.
    std::unique_ptr<cad::TCadStandForm> open(int key)
    {
        auto form = std::make_unique<cad::TCadStandForm>();
        form->OpenStand(nullptr, key, settings);
        if (key == 0) form->InitNewStand();
        form->show();
        return form;
    }
    // The island is picked (mode 5) by a click inside it, then the contour is drawn (mode 7).
    void drawInIsland(const QList<QPointF>& points)
    {
        // The runner is called once for each dialog, so it tells the two steps apart by the mode.
        // It is called after this method has returned, hence the points are captured by value,
        // while the modes and the starting contour go to the fixture for the test to read. A
        // dialog that is not the plan window is rejected.
        core::setModalRunner([this, points](QDialog& dialog) {
            auto* w = dynamic_cast<cad::TCadDrawForm*>(&dialog);
            if (!w) return int(QDialog::Rejected);
            modes << w->Mode();
            if (w->Mode() == 5) {
                w->PointerAt(QPointF(11000, 11000));
                // In plan coordinates the island covers 10000 to 14000 across and 10000 to 12000
                // up, so (11000, 11000) falls inside it. No action is triggered in this mode: the
                // result returned is the one the click left on the dialog.
                w->ClickAt(QPointF(11000, 11000));
                return w->result();
            }
            // Taken before anything is drawn; later it would hold the test's own points instead of
            // the contour the window opened with.
            startedWith = w->Contour();
            // A contour already in the window is dropped first, so that the clicks make a new one
            // rather than add to it.
            if (!w->Contour().isEmpty()) w->NewStandAction->trigger();
            for (QPointF p : points) w->ClickAt(p);
            // The contour has to be finished before it is saved.
            w->FinishStandAction->trigger();
            w->SaveAction->trigger();
            return w->result();
        });
    }
    // Modes of the plan windows in the order they were opened; {5, 7} means an island was picked
    // and then a contour drawn.
    QList<int> modes;
    // The contour the drawing window held on opening, before the first click.
    QList<std::array<double, 3>> startedWith;
};

// SetUp leaves one plan and one template, so both are chosen without asking. Once plan 4 is added
// there is no single choice, and the second new stand must leave its plan empty.
TEST_F(CadStandTest, ANewStandGetsTheOnlyTemplateAndPlanTheNextNumberAndTheSettingsTypeAndState)
{
    auto form = open(0);
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asInteger(QStringLiteral("CS_TEMPLATE_ID")), 6);
    EXPECT_EQ(r->asInteger(QStringLiteral("CS_LAYOUT_ID")), 3);
    EXPECT_EQ(r->asInteger(QStringLiteral("CS_TYPE")), 71);
    EXPECT_EQ(r->asInteger(QStringLiteral("CS_STATE")), 72);
    EXPECT_EQ(r->asInteger(QStringLiteral("CS_MF_ID")), 101);
    EXPECT_EQ(r->asInteger(QStringLiteral("CS_ACTIVE")), -1);
    EXPECT_FALSE(r->asString(QStringLiteral("CS_NUMBER")).isEmpty());
    EXPECT_EQ(r->value(QStringLiteral("CS_DDATE")).toDate(), QDate::currentDate());
    addPlan(4);
    auto second = open(0);
    EXPECT_TRUE(second->Record()->isNull(QStringLiteral("CS_LAYOUT_ID")));
}

// With two templates none is chosen for a new stand: the hatch group stays out of sight
// and takes no room, the contour group following the plan group at once; a template that
// asks for a hatch puts the group between them, and one that does not takes it away again.
// The editor is looked at as its opener shows it; the pictures are kept for review.
// The number, date, type, state, template and plan a new stand is given are the program's:
// cancelling it untouched asks nothing; a change of the user's is asked about.
TEST_F(CadStandTest, CancellingAnUntouchedNewStandAsksNothingAndATouchedOneAsks)
{
    {
        // The block destroys the first editor before the second one is opened.
        auto form = open(0);
        // Events still queued are handled before the cancel, so a default that reaches the record
        // late is also covered by the check that nothing is asked.
        QApplication::processEvents();
        // Makes sure the program did fill the record in; cancelling an empty one would prove
        // nothing.
        ASSERT_FALSE(form->Record()->asString(QStringLiteral("CS_NUMBER")).isEmpty());
        messages->clear();
        form->CancelBtnClick();
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_FALSE(form->isVisible());
    }
    auto form = open(0);
    QApplication::processEvents();
    form->Record()->edit();
    form->Record()->setValue(QStringLiteral("CS_NOTES"), QStringLiteral("Біля входу"));
    messages->clear();
    // The answer is set ahead, because the question is asked and answered inside CancelBtnClick.
    // With "No" the editor closes and the change is dropped, so the table stays empty.
    messages->answer(core::mrNo);
    form->CancelBtnClick();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Були внесені зміни !\n\rЗаписати?")});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(count(QStringLiteral("CAD_STAND")), 0);
}

// Opens the editor through the registry, as a caller would, and measures it inside the modal
// runner. The positions of the groups are compared after each change of template, so a hidden
// hatch group that still takes up room fails the test.
TEST_F(CadStandTest, TheNewStandEditorWithTwoTemplatesLeavesNoBlankGap)
{
    insert(QStringLiteral("CAD_TEMPLATE"),
           {QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_PERIOD_ID"), QStringLiteral("CT_SNAME"), QStringLiteral("CT_KIND"),
            QStringLiteral("CT_HATCH_ADD")},
           {7, 1, QStringLiteral("Стенд зі штриховкою"), 1, -1});
    // One look at the form: the template to set, whether the hatch group must show, and the name
    // the picture is kept under.
    struct Step {
        QVariant templateKey;  // chosen before the look; null: as the editor opened
        bool hatchShown;
        const char* picture;
    };
    // The order matters: template 7 brings the hatch group in, and going back to 6 checks that the
    // group leaves again, not just that it starts hidden.
    const Step steps[] = {
        {QVariant(), false, "cad/new-stand-two-templates.png"},
        {7, true, "cad/new-stand-hatch-template.png"},
        {6, false, "cad/new-stand-plain-template.png"},
    };
    // Counts complete passes of the runner. Without it the test would pass if the editor never
    // opened, since the other checks sit inside the runner.
    int looked = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = dynamic_cast<cad::TCadStandForm*>(&dialog);
        // ASSERT_TRUE can't be used here, as it returns void and the lambda returns int; hence the
        // expectation followed by an explicit return.
        EXPECT_TRUE(form);
        if (!form) return int(QDialog::Rejected);
        form->show();
        // The plan group is reached as the parent of the template combo.
        auto* place = form->findChild<QComboBox*>(QStringLiteral("CadTemplateCB"))->parentWidget();
        auto* hatch = form->findChild<QWidget*>(QStringLiteral("HatchGB"));
        auto* contour = form->findChild<QWidget*>(QStringLiteral("ContourGB"));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.picture);
            if (!step.templateKey.isNull()) form->Record()->setValue(QStringLiteral("CS_TEMPLATE_ID"), step.templateKey);
            // Lets the layout settle after the group is shown or hidden; positions read before
            // that could be the old ones.
            QApplication::processEvents();
            EXPECT_EQ(form->Record()->isNull(QStringLiteral("CS_TEMPLATE_ID")), step.templateKey.isNull());
            EXPECT_EQ(hatch->isVisible(), step.hatchShown);
            // What lies between the plan group and the contour group: the hatch group or nothing.
            const int spacing = form->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) + 6;
            // Both edges are mapped to the form's coordinates so that they can be compared
            // whatever the parents of the groups are.
            const int placeBottom = place->mapTo(form, QPoint(0, place->height())).y();
            const int contourTop = contour->mapTo(form, QPoint(0, 0)).y();
            // With the hatch group in sight there are two gaps to check, above and below it.
            // Without it there is one, straight from the plan group to the contour group, and it
            // may be no wider than either of those.
            if (step.hatchShown) {
                const int hatchTop = hatch->mapTo(form, QPoint(0, 0)).y();
                EXPECT_LE(hatchTop - placeBottom, spacing);
                EXPECT_LE(contourTop - (hatchTop + hatch->height()), spacing);
            } else {
                EXPECT_LE(contourTop - placeBottom, spacing);
            }
            // The same file is written over at every step, so the picture is handed on under the
            // step's own name before the next one is taken.
            const QString png = dir.filePath(QStringLiteral("stand.png"));
            EXPECT_TRUE(form->grab().save(png));
            testsupport::KeepTestOutput(png, QString::fromLatin1(step.picture));
        }
        ++looked;
        return int(QDialog::Rejected);
    });
    framework::OpenEditor(QStringLiteral("TCadStandForm"), nullptr, 0, settings);
    EXPECT_EQ(looked, 1);
}

// The firm is inserted while the picker is open, so the editor's combo was filled before the row
// existed. Storing the key is then not enough: the combo must also get hold of the new row to show
// its name.
TEST_F(CadStandTest, AFirmMadeInTheFirmListAfterTheEditorOpenedShowsItsNameOnceChosen)
{
    auto form = open(0);
    auto* firms = form->findChild<QComboBox*>(QStringLiteral("FirmsLookupCB"));
    ASSERT_TRUE(firms);
    QAction* list = form->findChild<QAction*>(QStringLiteral("OpenFirmHeaderAction"));
    ASSERT_TRUE(list);
    core::setModalRunner([this](QDialog& dialog) {
        auto* picker = dynamic_cast<framework::ChoosableListWindow*>(&dialog);
        EXPECT_TRUE(picker) << dialog.objectName().toStdString();
        if (!picker) return int(QDialog::Rejected);
        // Made there and then, as "Нова фірма" of the list does.
        insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")}, {41, QStringLiteral("Новий клієнт")});
        // The refresh comes before the search, because the list was loaded before firm 41 was
        // inserted. Selecting then sets the result that the runner returns.
        TD1::ExecuteAction(dialog.findChild<QAction*>(QStringLiteral("RefreshFirmAction")));
        EXPECT_TRUE(picker->LocateRecord(QStringLiteral("F_KEY_ID"), 41));
        TD1::ExecuteAction(dialog.findChild<QAction*>(QStringLiteral("SelectFirmAction")));
        return dialog.result();
    });
    list->trigger();
    // The trigger returns after the picker has closed, so the choice is already in the record
    // here.
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("CS_F_ID")), 41);
    EXPECT_EQ(firms->currentText(), QStringLiteral("Новий клієнт"));
}

// Starts with no island, so EditContour has to run both windows: one to pick the island, one to
// draw. The drawn square then goes through the save, and the stored row is read back.
TEST_F(CadStandTest, WithoutAnIslandTheContourStartsFromTheIslandsAndTheSquareIsStoredWithItsArea)
{
    auto form = open(0);
    form->Record()->setValue(QStringLiteral("CS_F_ID"), 40);
    drawInIsland({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    ASSERT_TRUE(form->EditContour());
    EXPECT_EQ(modes, (QList<int>{5, 7}));
    // The island's own contour at the origin.
    ASSERT_FALSE(startedWith.isEmpty());
    EXPECT_EQ(startedWith.first(), (std::array<double, 3>{0, 0, 0}));
    // The corner opposite the origin, which shows that the window began with the island's 4000 by
    // 2000 outline and not just a starting point.
    EXPECT_TRUE(startedWith.contains(std::array<double, 3>{4000, 2000, 0}));
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("CS_ISLAND_ID")), 5);
    form->Action("SaveStandAction")->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    // The area is stored in units a million times larger than the square of the drawing's: 1000 by
    // 1000 gives 1000000, which is stored as 1. The text also pins down the column's fifteen
    // decimals, the picked island and the firm.
    EXPECT_EQ(value(QStringLiteral("SELECT CS_AREA||'/'||CS_ISLAND_ID||'/'||CS_F_ID FROM CAD_STAND")).toString(),
              QStringLiteral("1.000000000000000/5/40"));
}

// Two plans exist before the editor opens, so none is preset and the test chooses plan 3 itself.
// The contour, island and area must be set after that, as choosing a plan clears them.
TEST_F(CadStandTest, ChangingThePlanClearsContourIslandAndAreaAndTheSaveStopsAtTheContour)
{
    addPlan(4);
    auto form = open(0);
    data::MemDataSet* r = form->Record();
    r->setValue(QStringLiteral("CS_F_ID"), 40);
    r->setValue(QStringLiteral("CS_LAYOUT_ID"), 3);
    r->setValue(QStringLiteral("CS_VERTEX"), QStringLiteral("0;0;0\r\n1000;0;0\r\n1000;1000;0\r\n0;0;0"));
    r->setValue(QStringLiteral("CS_ISLAND_ID"), 5);
    r->setValue(QStringLiteral("CS_AREA"), 0.5);
    // Proves that the contour text was drawn, so the change of plan below has something to clear.
    EXPECT_FALSE(form->ContourImage()->picture().isNull());
    r->setValue(QStringLiteral("CS_LAYOUT_ID"), 4);
    for (const char* c : {"CS_VERTEX", "CS_ISLAND_ID", "CS_AREA"}) EXPECT_TRUE(r->isNull(QLatin1String(c))) << c;
    // The contour is now empty, so the save must stop, put the focus on the contour group and
    // write no row.
    EXPECT_FALSE(form->SaveStand());
    EXPECT_EQ(form->focusWidget(), form->findChild<QWidget*>(QStringLiteral("ContourGB")));
    EXPECT_EQ(count(QStringLiteral("CAD_STAND")), 0);
}

// The type and state are picked in tree combos that take the place of their edits: a save
// without a type shows the line naming "Тип" at the combo in sight and puts the focus there.
TEST_F(CadStandTest, ASaveWithoutATypeNamesItAtTheComboInSight)
{
    auto form = open(0);
    data::MemDataSet* r = form->Record();
    // The firm and the contour are filled in so that the save gets as far as the missing type.
    r->setValue(QStringLiteral("CS_F_ID"), 40);
    r->setValue(QStringLiteral("CS_VERTEX"), QStringLiteral("0;0;0\r\n1000;0;0\r\n1000;1000;0\r\n0;0;0"));
    // A new stand gets its type from the settings, so it has to be emptied to leave the field
    // missing.
    r->setValue(QStringLiteral("CS_TYPE"), QVariant());
    form->activateWindow();
    QApplication::processEvents();
    EXPECT_FALSE(form->SaveStand());
    QApplication::processEvents();
    QLabel* line = core::RequiredFieldLine(form.get());
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Потрібно заповнити поле «Тип»."));
    QWidget* focused = form->focusWidget();
    ASSERT_TRUE(focused);
    // The focus could have gone to the edit hidden behind the combo. Checking visibility along
    // with the name tells the two apart.
    EXPECT_TRUE(focused->isVisible());
    EXPECT_EQ(focused->objectName(), QStringLiteral("TypeDBEdit"));
    EXPECT_EQ(count(QStringLiteral("CAD_STAND")), 0);
}

// "1234.5; 0; 0" and "1234,5; 0; 0" must both read as (1234.5, 0, 0), spaces after the semicolons
// included.
TEST_F(CadStandTest, VertexLinesReadWithEitherDecimalSeparatorAndMissingCoordinatesAsZero)
{
    cad::TPointList a, b, c;
    ASSERT_TRUE(cad::ParseVertexText(QStringLiteral("1234.5; 0; 0"), a));
    ASSERT_TRUE(cad::ParseVertexText(QStringLiteral("1234,5; 0; 0"), b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.value(0), (cad::TPoint3{1234.5, 0, 0}));
    // The second coordinate is empty and the third is not there at all; both read as zero, giving
    // (12, 0, 0).
    ASSERT_TRUE(cad::ParseVertexText(QStringLiteral("12;"), c));
    EXPECT_EQ(c.value(0), (cad::TPoint3{12, 0, 0}));
}

// Needs the setting that takes the project's number from the stand. The save then writes three
// things: the stand, the new number of project 90 and the row linking the two.
TEST_F(CadStandTest, AStandOfAProjectRenamesTheProjectWithTheFirst30CharactersOfItsNumber)
{
    insert(QStringLiteral("PROEKT"),
           {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_F_ID"), QStringLiteral("PK_MF_ID"), QStringLiteral("PK_NUMBER"),
            QStringLiteral("PK_IS_DELETED")},
           {90, 40, 101, QStringLiteral("П-1"), 0});
    settings.append(QStringLiteral("Проект: номер з назви стенду"), QStringLiteral("-1"));
    auto form = open(0);
    // Linking the project also brings its firm into the record, so CS_F_ID is not set by hand.
    form->LinkProject(90);
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asInteger(QStringLiteral("CS_F_ID")), 40);
    const QString number = QStringLiteral("СТЕНД-0123456789-0123456789-012345");
    // Guards the sample: it must be longer than 30 characters for the cut to show. With the X
    // added the stand's number has 35, and the project keeps the first 30, ending in "-01".
    ASSERT_EQ(number.size(), 34);
    r->setValue(QStringLiteral("CS_NUMBER"), number + QStringLiteral("X"));
    r->setValue(QStringLiteral("CS_ISLAND_ID"), 5);
    r->setValue(QStringLiteral("CS_VERTEX"), QStringLiteral("0;0;0\r\n1000;0;0\r\n1000;1000;0\r\n0;0;0"));
    form->Action("SaveStandAction")->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT PK_NUMBER FROM PROEKT WHERE PK_KEY_ID=90")).toString(), number.left(30));
    // Exactly one link, with the project as master and the stand as slave; a second row from the
    // save would fail here.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='PROEKT' AND TS_MASTER_ID=90 AND "
                                                               "TS_SLAVE_TABLE='CAD_STAND'")),
              1);
}

// Stand 31 belongs to user 8, and the setting makes the editor ask for that user's password before
// saving. A wrong one must leave the editor open with the change still in it and the stored row as
// it was.
TEST_F(CadStandTest, AWrongPasswordOfTheOtherResponsibleUserStopsTheSave)
{
    insert(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_PASSWORD")},
           {8, QStringLiteral("Петро"), QStringLiteral("scrambled")});
    insert(QStringLiteral("CAD_STAND"),
           {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_ISLAND_ID"), QStringLiteral("CS_MF_ID"),
            QStringLiteral("CS_F_ID"), QStringLiteral("CS_TEMPLATE_ID"), QStringLiteral("CS_TYPE"), QStringLiteral("CS_STATE"),
            QStringLiteral("CS_NUMBER"), QStringLiteral("CS_VERTEX"), QStringLiteral("CS_MASTER_USER"),
            QStringLiteral("CS_NOTES"), QStringLiteral("CS_IS_DELETED")},
           {31, 3, 5, 101, 40, 6, 71, 72, QStringLiteral("С-1"), QStringLiteral("0;0;0\r\n100;0;0\r\n100;100;0\r\n0;0;0"), 8,
            QStringLiteral("було"), 0});
    // The user is given rights to the stands, so that a refusal comes from the password and not
    // from the rights.
    const QString tokens = core::RightToken(QStringLiteral("CAD_STAND"), true);
    loginWithRights({tokens, tokens, tokens, tokens, tokens});
    settings.append(QStringLiteral("Настройки: попереджати про іншого відповідального"), QStringLiteral("-1"));
    QStringList asked;
    // Plays the user who types a wrong password and confirms: the text goes back through the
    // reference, and true means the prompt was not cancelled. The captions are kept to check who
    // was named.
    core::setQueryAnswerer([&](const QString& caption, const QString&, QString& value) {
        asked << caption;
        value = QStringLiteral("невірний");
        return true;
    });
    auto form = open(31);
    form->Record()->edit();
    form->Record()->setValue(QStringLiteral("CS_NOTES"), QStringLiteral("стало"));
    form->Action("SaveStandAction")->trigger();
    // Removed before the checks, because the answerer refers to a local list of this test.
    core::setQueryAnswerer({});
    EXPECT_EQ(asked, QStringList{QStringLiteral("Документ має відповідального: 'Петро'")});
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(value(QStringLiteral("SELECT CS_NOTES FROM CAD_STAND WHERE CS_KEY_ID=31")).toString(), QStringLiteral("було"));
    EXPECT_EQ(form->Record()->asString(QStringLiteral("CS_NOTES")), QStringLiteral("стало"));
}

// Saves a live stand and a deleted one in the same way, with the history hook collecting what
// would be written. One entry, ending in the live stand's number, shows that the deleted one was
// skipped.
TEST_F(CadStandTest, AStandInTheRecycleBinIsSavedWithoutAContactHistoryEntry)
{
    // Switches on history entries for updates of CAD_STAND; without this row the live stand would
    // leave no entry to compare with.
    insert(QStringLiteral("FIRM_HIS_DOC"),
           {QStringLiteral("FHD_KEY_ID"), QStringLiteral("FHD_PERIOD_ID"), QStringLiteral("FHD_ACTIVE"),
            QStringLiteral("FHD_OPERATION"), QStringLiteral("FHD_TABLE")},
           {1, 1, -1, QStringLiteral("U"), QStringLiteral("CAD_STAND")});
    QStringList entries;
    // Takes the place of the real history writer. It keeps the second value, the entry's text, and
    // reports success so that the save goes on.
    TD2::SetFirmHistoryEntry([&](const QString&, db::Query*, const QStringList&, const QStringList& values,
                                 const core::SettingsList&) {
        entries << values.value(1);
        return true;
    });
    for (const int deleted : {0, -1}) {
        // The flag gives each stand its own key: 31 - 0 = 31 for the live one, 31 - (-1) = 32 for
        // the deleted one.
        const int key = 31 - deleted;
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_ISLAND_ID"), QStringLiteral("CS_MF_ID"),
                QStringLiteral("CS_F_ID"), QStringLiteral("CS_TEMPLATE_ID"), QStringLiteral("CS_TYPE"), QStringLiteral("CS_STATE"),
                QStringLiteral("CS_NUMBER"), QStringLiteral("CS_VERTEX"), QStringLiteral("CS_MASTER_USER"),
                QStringLiteral("CS_IS_DELETED")},
               {key, 3, 5, 101, 40, 6, 71, 72, QStringLiteral("С-%1").arg(key),
                QStringLiteral("0;0;0\r\n100;0;0\r\n100;100;0\r\n0;0;0"), 7, deleted});
        auto form = open(key);
        form->Record()->edit();
        form->Record()->setValue(QStringLiteral("CS_NOTES"), QStringLiteral("змінено"));
        EXPECT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    }
    // The hook refers to a local list, so it is taken off before the assertion below, which can
    // leave the test early.
    TD2::SetFirmHistoryEntry({});
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.first().endsWith(QStringLiteral("№С-31"))) << entries.first().toStdString();
}

TEST_F(CadStandTest, TheProjectListsNewStandIsAStandOfTheProjectWithItsFirmsAndAccount)
{
    EXPECT_EQ(framework::EditorOfTable(QStringLiteral("CAD_STAND")), QStringLiteral("TCadStandForm"));
    insert(QStringLiteral("PROEKT"),
           {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_F_ID"), QStringLiteral("PK_MF_ID"), QStringLiteral("PK_NUMBER"),
            QStringLiteral("PK_IS_DELETED")},
           {90, 40, 101, QStringLiteral("П-1"), 0});
    // "Новий стенд в проекті" opens the editor on key 0 with the project in the settings.
    core::SettingsList s = settings;
    // The project goes into a copy, so the fixture's own settings stay without it.
    TD1::SetSettingValue(QStringLiteral("PK_KEY_ID"), QStringLiteral("90"), s);
    QString links;
    int firm = 0, myFirm = 0;
    // The values are copied out here because the form belongs to OpenEditor and is not at hand
    // once it returns. If another dialog came up, the variables would keep their zeros and the
    // checks below would fail.
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TCadStandForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        firm = form->Record()->asInteger(QStringLiteral("CS_F_ID"));
        myFirm = form->Record()->asInteger(QStringLiteral("CS_MF_ID"));
        data::MemDataSet* l = form->Links();
        // The links are joined with no separator, so "PROEKT:90" also proves there is one link;
        // two would give "PROEKT:90PROEKT:90".
        for (l->first(); !l->eof(); l->next())
            links += l->asString(QStringLiteral("TS_MASTER_TABLE")) + u':' + l->asString(QStringLiteral("TS_MASTER_ID"));
        return int(QDialog::Rejected);
    });
    framework::OpenEditor(QStringLiteral("TCadStandForm"), nullptr, 0, s);
    EXPECT_EQ(firm, 40);
    EXPECT_EQ(myFirm, 101);
    EXPECT_EQ(links, QStringLiteral("PROEKT:90"));
}

} // namespace
