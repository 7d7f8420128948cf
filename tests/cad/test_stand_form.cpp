// The stand editor over a real database: the outline from the painter into its text and
// area, handed back to the painter, cleared; the defaults of a new stand, as the period
// settings choose them; the template's
// hatch; the groups a template leaves out taking no room; the scheme lock; the stand name from
// the number labels; the project's number.
#include "DirectoryFixture.h"
#include "StandListWindow.h"

#include "cad/automation/ListStandForm.h"
#include "cad/automation/Registration.h"
#include "cad/automation/StandBuilder.h"
#include "cad/automation/StandForm.h"
#include "cad/automation/StandLayoutForm.h"
#include "cad/automation/StandTemplateForm.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "core/controls/ComboTreeView.h"
#include "users/settings/OptionsForm.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QAction>
#include <QLineEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the stand editor over a database seeded for each test with one stand type, one stand
// state, one template (31) and one free scheme (41). Since the template and the scheme are the
// sole ones of their kind, a new stand takes both without being told; tests that add a second row
// get empty fields instead. Tests get an editor from open, change its record or trigger its
// actions, and then read the record and the database. An open editor holds the lock of its scheme
// until it is destroyed, so the moment a form is reset matters.
class StandFormTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: the inserts and settings below go into the database and the
        // settings list it provides.
        DirectoryTest::SetUp();
        // Needed by the tests that open the editor by its name "TStandForm" through the editor
        // registry instead of constructing it.
        cad::RegisterCadAutomation();
        // Keys 901 and 902 are the ones the two settings below name; a changed key has to be
        // changed in both places.
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_PERIOD_ID")},
               {901, QStringLiteral("StandType"), QStringLiteral("Звичайний"), 1});
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_PERIOD_ID")},
               {902, QStringLiteral("StandState"), QStringLiteral("Новий"), 1});
        // Settings hold keys as text, so the type key 901 is written as "901" here and read back
        // as a number by the editor.
        settings.setValue(QStringLiteral("Стенд: початковий тип"), QStringLiteral("901"));
        settings.setValue(QStringLiteral("Стенд: початковий стан"), QStringLiteral("902"));
        // Hatch -1 here and contour -1 by default: template 31 asks for both an outline and a
        // hatch.
        addTemplate(31, QStringLiteral("Стандарт"), -1);
        addScheme(41, QStringLiteral("Зал А"));
    }
    // Flags are -1 for yes and 0 for no, and the hatch comes before the contour in the arguments
    // although the row lists them the other way round. So (32, name, 0) asks for an outline
    // without a hatch, and (33, name, -1, 0) for a hatch without an outline. The snap value 500 is
    // the size of one painter cell in drawing units, and the scale value 1000 is the number of
    // units to one unit of length in the area.
    void addTemplate(int key, const QString& name, int hatch, int contour = -1)
    {
        insert(QStringLiteral("STAND_TEMPLATE"),
               {QStringLiteral("ST_KEY_ID"), QStringLiteral("ST_SNAME"), QStringLiteral("ST_MASTER_TABLE"),
                QStringLiteral("ST_MASTER_ID"), QStringLiteral("ST_SCALE_VALUE"), QStringLiteral("ST_SNAP_VALUE"),
                QStringLiteral("ST_RECT_ADD"), QStringLiteral("ST_HATCH_ADD"), QStringLiteral("ST_PREFIX")},
               {key, name, QStringLiteral("PERIOD"), 1, 1000, 500, contour, hatch, QStringLiteral("A-")});
    }
    // Stored with SL_LOCKED 0, so the first editor that takes the scheme can lock it. No drawing
    // is stored with it.
    void addScheme(int key, const QString& name)
    {
        insert(QStringLiteral("STAND_LAYOUT"),
               {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"),
                QStringLiteral("SL_MASTER_ID"), QStringLiteral("SL_LOCKED"), QStringLiteral("SL_SCALE_VALUE")},
               {key, name, QStringLiteral("PERIOD"), 1, 0, 100});
    }
    // Key 0 means a new stand, any other key a stored one. The caller owns the form, and
    // destroying it gives back the scheme lock taken while it was open.
    std::unique_ptr<cad::TStandForm> open(int key)
    {
        auto form = std::make_unique<cad::TStandForm>();
        form->OpenStand(nullptr, key, settings);
        // The defaults are filled in after OpenStand has set the record up, and just for a new
        // stand: a stored one must keep its own values.
        if (key == 0) form->InitNewStand();
        form->show();
        return form;
    }
    // Reads the database and not the editor's record, so it shows what other users would see. The
    // column name is joined into the statement because a parameter can stand for a value but not
    // for a column; the key is bound.
    QVariant layoutColumn(int key, const char* column)
    {
        return value(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM STAND_LAYOUT WHERE SL_KEY_ID=:P1"),
                     {key});
    }
};

TEST_F(StandFormTest, EveryButtonOfTheEditorShowsWhatItDoes)
{
    auto form = open(0);
    QStringList blank;
    // Buttons count here when their default action is a direct child of the form, which passes
    // over the ones Qt's own widgets create. One with neither text nor icon is collected by its
    // action's name, so a failure tells which action to look at.
    for (const QToolButton* button : form->findChildren<QToolButton*>())
        if (button->defaultAction() && button->defaultAction()->parent() == form.get() && button->text().isEmpty() &&
            button->icon().isNull())
            blank << button->defaultAction()->objectName();
    EXPECT_TRUE(blank.isEmpty()) << blank.join(QStringLiteral(", ")).toStdString();
}

TEST_F(StandFormTest, PaintedRectangleIsStoredAsItsOutlineWithItsArea)
{
    // This one test follows a single outline through painting, editing, saving and clearing; each
    // part starts from what the part before left in the record.
    auto form = open(0);
    data::MemDataSet* r = form->Record();
    // The test has chosen nothing yet: the template and the scheme come from being the sole ones
    // in the database.
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_TEMPLATE_ID")), 31);
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_LAYOUT_ID")), 41);
    EXPECT_EQ(form->LockedLayout(), 41);
    // The lock is written to the database as soon as the scheme is taken, before the stand is
    // saved.
    EXPECT_EQ(layoutColumn(41, "SL_LOCKED").toInt(), -1);

    // The painter hands back the rectangle's corners.
    core::setModalRunner([](QDialog& dialog) {
        // The runner stands in for the modal loop: it gets the dialog, and the number it returns
        // is the result the caller sees. The cast makes sure it is the painter that was opened.
        auto* painter = qobject_cast<cad::TStandBuilderForm*>(&dialog);
        EXPECT_TRUE(painter);
        if (!painter) return 2;
        // Pairs of column and row in grid cells, with the first corner repeated at the end to
        // close the figure: columns 10 to 20, rows 5 to 15.
        painter->DrawContour({10, 15, 20, 15, 20, 5, 10, 5, 10, 15});
        painter->Action("SaveSBAction")->trigger();
        // Saving sets the dialog's result, and passing that on is what lets the editor take the
        // outline over.
        return painter->result();
    });
    form->Action("NewStandConfigAction")->trigger();
    // The first corner (10;15) becomes the origin, and rows count downwards while Y grows upwards.
    // With 500 units to a cell, (20;15) gives (20-10)*500;0 = 5000;0 and (20;5) gives
    // 5000;(15-5)*500 = 5000;5000.
    EXPECT_EQ(r->asString(QStringLiteral("SC_VERTEX")), QStringLiteral("0;0;5000;0;5000;5000;0;5000;0;0;"));
    // 5000 * 5000 units divided by the scale squared, 1000 * 1000, is 25.
    EXPECT_DOUBLE_EQ(r->asFloat(QStringLiteral("SC_AREA")), 25.0);
    // Each point takes an X line, a Y line and an empty line; four lines are enough to see the
    // first point, the gap and the start of the second.
    EXPECT_EQ(form->VertexMemo()->toPlainText().split(u'\n').mid(0, 4),
              (QStringList{QStringLiteral("X1: 0"), QStringLiteral("Y1: 0"), QString(), QStringLiteral("X2: 5000")}));

    // Editing hands the painter the same figure at its top-left corner; cancelled, nothing changes.
    QList<QPoint> handed;
    core::setModalRunner([&](QDialog& dialog) {
        auto* painter = qobject_cast<cad::TStandBuilderForm*>(&dialog);
        // Cells are collected column by column. The lists are compared in order, so the loop that
        // builds the expected list has to run the same way.
        for (int c = 0; c <= 100; ++c)
            for (int row = 0; row <= 100; ++row)
                if (painter->Grid()->Filled(c, row)) handed << QPoint(c, row);
        return 2;
    });
    form->Action("EditStandConfigAction")->trigger();
    // A second painter, never shown, works out which cells the figure should fill. The outline of
    // 5000 units is 10 cells wide, now at columns 0 to 10 and rows 0 to 10 instead of where it was
    // first painted.
    cad::TStandBuilderForm expected;
    expected.DrawContour({0, 10, 10, 10, 10, 0, 0, 0, 0, 10});
    QList<QPoint> want;
    for (int c = 0; c <= 100; ++c)
        for (int row = 0; row <= 100; ++row)
            if (expected.Grid()->Filled(c, row)) want << QPoint(c, row);
    // Comparing filled cells leaves open with which corner the editor starts the figure.
    EXPECT_EQ(handed, want);
    EXPECT_EQ(r->asString(QStringLiteral("SC_VERTEX")), QStringLiteral("0;0;5000;0;5000;5000;0;5000;0;0;"));

    // A 2 × 2-cell square: 1000 × 1000 units, area 1.
    form->ApplyContour({0, 2, 2, 2, 2, 0, 0, 0, 0, 2});
    EXPECT_DOUBLE_EQ(r->asFloat(QStringLiteral("SC_AREA")), 1.0);

    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    // Taken before the form is destroyed below; the stored row is read and the stand opened again
    // by this key.
    const int key = form->Key();
    EXPECT_EQ(value(QStringLiteral("SELECT SC_VERTEX FROM STAND WHERE SC_KEY_ID=:P1"), {key}).toString(),
              QStringLiteral("0;0;1000;0;1000;1000;0;1000;0;0;"));
    form.reset();
    EXPECT_EQ(layoutColumn(41, "SL_LOCKED").toInt(), 0);   // the editor's own lock went with it

    // Cleared: empty outline, area 0; not while the stand is in the scheme.
    auto again = open(key);
    // The reopened stand has its stored outline, so there is something to clear; outline, area and
    // text have to go together.
    again->Action("ClearStandConfigAction")->trigger();
    EXPECT_EQ(again->Record()->asString(QStringLiteral("SC_VERTEX")), QString());
    EXPECT_DOUBLE_EQ(again->Record()->asFloat(QStringLiteral("SC_AREA")), 0.0);
    EXPECT_TRUE(again->VertexMemo()->toPlainText().isEmpty());
    // An outline is put back first, so that when the action turns out disabled, the stand's place
    // in the scheme is the reason and not an empty outline.
    again->Record()->setValue(QStringLiteral("SC_VERTEX"), QStringLiteral("0;0;1;0;1;1;0;0;"));
    // SC_ACTIVE -1 marks the stand as placed in the scheme.
    again->Record()->setValue(QStringLiteral("SC_ACTIVE"), -1);
    EXPECT_FALSE(again->Action("ClearStandConfigAction")->isEnabled());
}

TEST_F(StandFormTest, TwoTemplatesLeaveTheTemplateEmptyAndATemplateWithoutHatchEmptiesIt)
{
    // A second template before the editor opens: with two to choose from, the new stand gets none.
    addTemplate(32, QStringLiteral("Без штриховки"), 0);
    insert(QStringLiteral("STAND_HATCH"),
           {QStringLiteral("HCH_KEY_ID"), QStringLiteral("HCH_SNAME"), QStringLiteral("HCH_MASTER_TABLE"), QStringLiteral("HCH_MASTER_ID")},
           {51, QStringLiteral("Косі"), QStringLiteral("PERIOD"), 1});
    auto form = open(0);
    data::MemDataSet* r = form->Record();
    EXPECT_TRUE(r->isNull(QStringLiteral("SC_TEMPLATE_ID")));
    // Template 31 asks for a hatch, so its group appears and a hatch can be chosen; this gives the
    // switch to template 32 something to undo.
    r->setValue(QStringLiteral("SC_TEMPLATE_ID"), 31);
    r->setValue(QStringLiteral("SC_HATCH_ID"), 51);
    EXPECT_FALSE(form->HatchGroup()->isHidden());
    // The editor reacts while the value is being set: the template without a hatch both empties
    // the chosen hatch 51 and hides the group, so no unseen hatch is stored with the stand.
    r->setValue(QStringLiteral("SC_TEMPLATE_ID"), 32);
    EXPECT_TRUE(r->isNull(QStringLiteral("SC_HATCH_ID")));
    EXPECT_TRUE(form->HatchGroup()->isHidden());
}

TEST_F(StandFormTest, SchemeAnotherUserHoldsIsRefusedAndThePreviousComesBack)
{
    addScheme(42, QStringLiteral("Зал Б"));
    // Writes the lock the way another user's editor would leave it: flag -1 and that user's name,
    // which the refusal has to quote.
    td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {42},
                      {QStringLiteral("SL_LOCKED"), QStringLiteral("SL_USERNAME")}, {-1, QStringLiteral("Петро")}, true, false);
    auto form = open(0);
    data::MemDataSet* r = form->Record();
    // An empty field reads as 0. Starting from no scheme matters, because the lock on 41 must come
    // from the choice made next.
    ASSERT_EQ(r->asInteger(QStringLiteral("SC_LAYOUT_ID")), 0);   // two schemes: none chosen
    r->setValue(QStringLiteral("SC_LAYOUT_ID"), 41);
    EXPECT_EQ(form->LockedLayout(), 41);
    // Whatever opening and the first choice may have said is dropped, so the count below is the
    // refusal alone.
    messages->clear();
    r->setValue(QStringLiteral("SC_LAYOUT_ID"), 42);
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("\"Петро\"")));
    // Both the field and the lock go back to 41: the editor must not show one scheme while it
    // holds another.
    EXPECT_EQ(r->asInteger(QStringLiteral("SC_LAYOUT_ID")), 41);
    EXPECT_EQ(form->LockedLayout(), 41);
}

TEST_F(StandFormTest, ProjectTakesTheFirst30CharactersOfTheStandsName)
{
    insert(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_NUMBER"), QStringLiteral("PK_MF_ID")},
           {601, QStringLiteral("П-1"), 101});
    // Switches on taking the project's number from the stand's name; the project itself is named
    // by the PK_KEY_ID setting next to it.
    settings.setValue(QStringLiteral("Проект: номер з назви стенду"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("PK_KEY_ID"), QStringLiteral("601"));
    auto form = open(0);
    // Forty Cyrillic letters against a limit of 30. Each takes two bytes in UTF-8, so a limit
    // counted in bytes would give a different result.
    form->Record()->setValue(QStringLiteral("SC_SNAME"), QString(40, u'С'));
    ASSERT_TRUE(form->SaveStand()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT PK_NUMBER FROM PROEKT WHERE PK_KEY_ID=601")).toString(), QString(30, u'С'));
    // Saving also links the stand to the project: one row with PROEKT 601 as master and the new
    // stand as slave.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='PROEKT' AND TS_MASTER_ID=601 AND "
                                                                "TS_SLAVE_TABLE='STAND' AND TS_SLAVE_ID=%1")
                                                     .arg(form->Key())),
              1);
}

TEST_F(StandFormTest, NoLabelInsideTheOutlineEmptiesTheName)
{
    auto form = open(0);
    // An old name is put in so that an empty one afterwards can come from nothing but the call
    // below.
    form->Record()->setValue(QStringLiteral("SC_SNAME"), QStringLiteral("старе"));
    // Scheme 41 was stored without a drawing and the test adds no labels, so the search inside
    // this 1000 by 1000 outline finds nothing, and the old name must not survive that.
    form->TakeStandNumber(41, QStringLiteral("0;0;1000;0;1000;1000;0;1000;0;0;"), 0, 0);
    EXPECT_EQ(form->Record()->asString(QStringLiteral("SC_SNAME")), QString());
}

TEST_F(StandFormTest, ProjectsNewStandIsLinkedAndNumberedFromTheProject)
{
    // The project refers to firm 501, which the new stand is expected to take over as its own
    // SC_F_ID.
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")}, {501, QStringLiteral("Альфа")});
    insert(QStringLiteral("PROEKT"),
           {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_NUMBER"), QStringLiteral("PK_MF_ID"), QStringLiteral("PK_F_ID")},
           {601, QStringLiteral("П-7"), 101, 501});
    settings.setValue(QStringLiteral("PK_KEY_ID"), QStringLiteral("601"));
    settings.setValue(QStringLiteral("Стенд: номер брати з договору"), QStringLiteral("-1"));
    // The first placeholder gives the project's number and the second a counter within the
    // project: "П-7" and 1 make "П-7/1".
    settings.setValue(QStringLiteral("Стенд: формат номеру підлеглого"), QStringLiteral("_номер1_/_номер_"));
    // The project list's "Новий стенд в проекті" opens the registered editor on key 0.
    ASSERT_TRUE(framework::HasEditor(QStringLiteral("TStandForm")));
    QStringList numbers;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TStandForm*>(&dialog);
        EXPECT_TRUE(form);
        if (!form) return 2;
        // Read before saving: the number is already there when the editor opens.
        numbers << form->Record()->asString(QStringLiteral("SC_NUMBER"));
        EXPECT_EQ(form->Record()->asInteger(QStringLiteral("SC_F_ID")), 501);
        // The stand has to be stored, since the second opening counts the stands the project
        // already has. The 1 returned here is what OpenEditor hands back below.
        return form->SaveStand() ? 1 : 2;
    });
    EXPECT_EQ(framework::OpenEditor(QStringLiteral("TStandForm"), nullptr, 0, settings), 1);
    EXPECT_EQ(framework::OpenEditor(QStringLiteral("TStandForm"), nullptr, 0, settings), 1);
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("П-7/1"), QStringLiteral("П-7/2")}));
    // No stand key in the condition, so both stands have to be linked, each by one row.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='PROEKT' AND TS_MASTER_ID=601 AND "
                                                                "TS_SLAVE_TABLE='STAND'")),
              2);
}

TEST_F(StandFormTest, TemplatesAttributesAreShownAndTheSchemeOpensWithoutASecondLock)
{
    // Two attributes of template 31, which the new stand takes by itself; the grid should
    // therefore be filled as soon as the editor is open.
    for (const auto& [key, tag] : {std::pair{71, "FIRM"}, std::pair{72, "NUM"}})
        insert(QStringLiteral("STAND_ATT"),
               {QStringLiteral("SA_KEY_ID"), QStringLiteral("SA_MASTER_TABLE"), QStringLiteral("SA_MASTER_ID"), QStringLiteral("SA_TAG")},
               {key, QStringLiteral("STAND_TEMPLATE"), 31, QString::fromLatin1(tag)});
    auto form = open(0);
    auto* grid = form->findChild<QTableView*>(QStringLiteral("AttribGrid"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("FIRM"));
    // Emptying the template must empty the grid at once, or it would show attributes of a template
    // the stand no longer has.
    form->Record()->setValue(QStringLiteral("SC_TEMPLATE_ID"), QVariant());
    EXPECT_EQ(grid->model()->rowCount(), 0);

    // The scheme the editor holds opens in its editor with no lock of its own.
    ASSERT_EQ(form->LockedLayout(), 41);
    // Counts the openings, because the checks inside the runner would pass unnoticed if no dialog
    // were shown.
    int shown = 0;
    core::setModalRunner([&](QDialog& dialog) {
        EXPECT_TRUE(dialog.inherits("cad::TStandLayoutForm"));
        ++shown;
        return 2;
    });
    messages->clear();
    ASSERT_TRUE(form->Action("OpenStandLayoutAction")->isEnabled());
    form->Action("OpenStandLayoutAction")->trigger();
    EXPECT_EQ(shown, 1);
    // The lock on 41 is the stand editor's own, so opening the scheme must not report it as taken.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // Closing the scheme editor leaves the lock in place: it belongs to the stand editor, which is
    // still open.
    EXPECT_EQ(layoutColumn(41, "SL_LOCKED").toInt(), -1);
}

// The type and state a new stand starts with are chosen on the page "Стенди та схеми" of the
// period settings and saved there.
TEST_F(StandFormTest, DefaultsChosenInThePeriodSettingsReachANewStand)
{
    // Keys other than the fixture's 901 and 902, so a new stand that shows them cannot have got
    // them from the starting settings.
    for (const auto& [key, category, name] : {std::tuple{903, "StandType", "Острівний"},
                                               std::tuple{904, "StandState", "Підтверджений"}})
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"),
                QStringLiteral("TP_PERIOD_ID")},
               {key, QString::fromLatin1(category), QString::fromUtf8(name), 1});
    core::SettingsList period;
    td1->LoadSettings(1, 101, period, 7);
    TOptionsForm options;
    options.OpenOptions(QStringLiteral("Настройки (період): 1"), QStringLiteral("Настройки (період)"), period);
    // The values are set through the dataset further down, so this is where the two controls are
    // checked to exist and to be usable.
    for (const char* control : {"StandTypeDBEdit", "StandStateDBEdit"}) {
        QWidget* tree = options.ComboTree(QString::fromLatin1(control));
        ASSERT_TRUE(tree) << control;
        EXPECT_TRUE(tree->isEnabled()) << control;
    }
    // Posting puts the choice into the page's dataset; it is the save button that writes it to the
    // stored settings.
    options.IniCDS()->edit();
    options.IniCDS()->setValue(QStringLiteral("StandTypeId"), 903);
    options.IniCDS()->setValue(QStringLiteral("StandStateId"), 904);
    options.IniCDS()->post();
    auto* save = options.findChild<QAbstractButton*>(QStringLiteral("btnSaveStand"));
    ASSERT_TRUE(save);
    save->click();

    // A window opened afterwards gets the settings as the menu builds them.
    core::SettingsList stored;
    // Loaded into a fresh list with the same arguments, so what is read comes from the database
    // and not from the list the options window worked on.
    td1->LoadSettings(1, 101, stored, 7);
    for (const char* key : {"Стенд: початковий тип", "Стенд: початковий стан"})
        settings.setValue(QString::fromUtf8(key), stored.value(QString::fromUtf8(key)));
    auto form = open(0);
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("SC_TYPE")), 903);
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("SC_STATE")), 904);
}

// The captions the stand windows show: the attribute grid of the stand editor and of the
// template editor, the scheme editor's first page and its groups, the stand list's menus.
TEST_F(StandFormTest, StandWindowsShowTheirOwnCaptions)
{
    const QStringList attributeColumns{QStringLiteral("Назва"),   QStringLiteral("Значення"), QStringLiteral("Підказка"),
                                       QStringLiteral("Шар"),     QStringLiteral("X"),        QStringLiteral("Y"),
                                       QStringLiteral("Z"),       QStringLiteral("Прихов"),   QStringLiteral("Конст"),
                                       QStringLiteral("Перевір"), QStringLiteral("Сталий")};
    // Gives an empty list when the window has no attribute grid or the grid has no model, so the
    // comparison fails with a readable difference instead of a crash.
    const auto headers = [](const QWidget* window) {
        QStringList out;
        const auto* grid = window->findChild<QTableView*>(QStringLiteral("AttribGrid"));
        if (!grid || !grid->model()) return out;
        for (int i = 0; i < grid->model()->columnCount(); ++i)
            out << grid->model()->headerData(i, Qt::Horizontal).toString();
        return out;
    };
    insert(QStringLiteral("STAND_ATT"),
           {QStringLiteral("SA_KEY_ID"), QStringLiteral("SA_MASTER_TABLE"), QStringLiteral("SA_MASTER_ID"), QStringLiteral("SA_TAG")},
           {71, QStringLiteral("STAND_TEMPLATE"), 31, QStringLiteral("FIRM")});
    auto stand = open(0);
    EXPECT_EQ(headers(stand.get()), attributeColumns);
    // The stand editor holds scheme 41; it is closed here so that the scheme editor further down
    // finds the scheme free.
    stand.reset();
    cad::TStandTemplateForm templateForm;
    templateForm.OpenTemplate(nullptr, 31, settings);
    EXPECT_EQ(headers(&templateForm), attributeColumns);

    cad::TStandLayoutForm layout;
    layout.OpenLayout(nullptr, 41, settings);
    auto* pages = layout.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Схема"));
    QStringList groups;
    // Collects the groups at any depth of the first page, so an additional or reordered group
    // fails the comparison as well as a wrong title.
    for (const QGroupBox* g : pages->widget(0)->findChildren<QGroupBox*>()) groups << g->title();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Файл схеми"), QStringLiteral("Відображення"), QStringLiteral("Період"),
                                   QStringLiteral("Сторінки за умовчанням для експорту")}));

    // Sets the date from which the list shows its stands; it has to be in the settings before the
    // list is opened.
    settings.setValue(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2000"));
    cad::TListStandForm* list = testsupport::OpenStandList(*d2, *main, settings);
    ASSERT_TRUE(list);
    QStringList menus;
    // The property holds the menus as plain objects; entries that are not menus are skipped by the
    // cast.
    for (const QVariant& m : list->property("mergedMenus").toList())
        if (auto* menu = qobject_cast<QMenu*>(m.value<QObject*>())) menus << menu->title();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("Стенди"), QStringLiteral("Схеми")}));
}

} // namespace

// With two templates none is chosen for a new stand, and the outline and hatch groups stay
// out of sight; choosing a template shows what it asks for. Whatever is shown, the left
// column stays packed from the name down to the scheme group, which ends with the column:
// no group left out leaves a band of its own. The editor is looked at as its list opens it;
// the pictures are kept for review.
TEST_F(StandFormTest, TheNewStandEditorWithTwoTemplatesLeavesNoBlankGap)
{
    // With template 31 from the set-up these cover the combinations looked at: 31 asks for outline
    // and hatch, 32 for the outline alone, 33 for the hatch alone.
    addTemplate(32, QStringLiteral("Без штриховки"), 0);
    addTemplate(33, QStringLiteral("Без контуру"), -1, 0);
    struct Step {
        QVariant templateKey; // chosen before the look; null: as the editor opened
        bool contourShown, hatchShown;
        const char* picture;
    };
    // The order counts: the first step looks at the untouched editor, and each later one changes
    // the same record, so the groups also have to disappear again.
    const Step steps[] = {
        {QVariant(), false, false, "cad/new-scheme-stand-two-templates.png"},
        {31, true, true, "cad/new-scheme-stand-contour-hatch-template.png"},
        {32, true, false, "cad/new-scheme-stand-contour-template.png"},
        {33, false, true, "cad/new-scheme-stand-hatch-template.png"},
    };
    testsupport::TempDir dir;
    // Shows at the end that the runner was entered, as its checks would otherwise be skipped
    // without a sign.
    int looked = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = dynamic_cast<cad::TStandForm*>(&dialog);
        EXPECT_TRUE(form);
        if (!form) return 2;
        // Visibility, positions and the picture need a window that is really shown.
        form->show();
        // The gap allowed between neighbours is the style's own layout spacing and 6 pixels more,
        // so the limit follows the style in use.
        const int spacing = form->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) + 6;
        // The widgets have different parents, so their positions are comparable only after being
        // mapped to the form.
        const auto top = [form](const QWidget* w) { return w->mapTo(form, QPoint(0, 0)).y(); };
        const auto bottom = [form](const QWidget* w) { return w->mapTo(form, QPoint(0, w->height())).y(); };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.picture);
            if (!step.templateKey.isNull()) form->Record()->setValue(QStringLiteral("SC_TEMPLATE_ID"), step.templateKey);
            // Lets the layout settle after groups were shown or hidden; measured earlier, the
            // widgets could still be at their old places.
            QApplication::processEvents();
            EXPECT_EQ(form->Record()->isNull(QStringLiteral("SC_TEMPLATE_ID")), step.templateKey.isNull());
            EXPECT_EQ(form->ContourGroup()->isVisible(), step.contourShown);
            EXPECT_EQ(form->HatchGroup()->isVisible(), step.hatchShown);
            // The column from top to bottom, each shown widget right under the one before.
            const QList<std::pair<const char*, QWidget*>> column{
                {"name", form->findChild<QWidget*>(QStringLiteral("SnameDBEdit"))},
                {"notes", form->findChild<QWidget*>(QStringLiteral("NotesDBMemo"))},
                {"outline", form->ContourGroup()},
                {"hatch", form->HatchGroup()},
                {"scheme", form->findChild<QWidget*>(QStringLiteral("StandCB"))->parentWidget()}};
            const QWidget* above = nullptr;
            for (const auto& [name, w] : column) {
                // Hidden widgets are passed over and do not become the one above. With template 32
                // the hatch is hidden and the scheme group is measured against the outline, so a
                // band left by the hatch shows up as a gap.
                if (!w->isVisible()) continue;
                if (above) EXPECT_LE(top(w) - bottom(above), spacing) << "gap above the " << name;
                above = w;
            }
            // The scheme group ends where the pages beside it end.
            EXPECT_LE(std::abs(bottom(above) - bottom(form->findChild<QWidget*>(QStringLiteral("PageControl")))), spacing);
            // One file serves all steps and is overwritten each time; the copy is kept under the
            // step's own name before the next step.
            const QString png = dir.filePath(QStringLiteral("stand.png"));
            EXPECT_TRUE(form->grab().save(png));
            testsupport::KeepTestOutput(png, QString::fromLatin1(step.picture));
        }
        ++looked;
        return 2;
    });
    framework::OpenEditor(QStringLiteral("TStandForm"), nullptr, 0, settings);
    EXPECT_EQ(looked, 1);
}
