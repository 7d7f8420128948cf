// "Шари" and its pickers over a real drawing and real widgets, and the plan window's layer
// profiles and zones: changes undone by "Відмінити", kept by "Записати", and stored from
// the configuration window.
#include "cad/editor/CadLayerForms.h"
#include "cad/editor/CadPlanOutput.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "core/session/ModalRun.h"
#include "platform/cad/DxfDrawing.h"
#include "support/TempDir.h"

#include <QAction>
#include <QMenu>
#include <QColorDialog>
#include <QCoreApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds a small drawing with layers and drives the layer dialog, its pickers and the plan window
// on it without a user. Modal dialogs are answered by a function given to core::setModalRunner,
// which is called again for a dialog opened from within another, so one lambda tells them apart by
// type. Changes are then read back with TakeLayerStates, from the drawing or from the states the
// window stored. The runner is global and may capture locals of a test, which is why the fixture
// clears it after each one.
std::unique_ptr<cad::DxfDrawing> layersDrawing()
{
    auto d = cad::DxfDrawing::CreateNew();
    d->AddStandardLineTypes();
    for (const char* name : {"Стіни", "defpoints", "Без типу"}) d->EnsureLayer(QString::fromUtf8(name));
    // "Без типу" has no line type at all.
    cad::DxfRecord& bare = d->records[size_t(d->TableEntry("LAYER", QStringLiteral("Без типу")))];
    // The group is removed, not blanked, so LineType reads as empty; the cancel test expects that
    // emptiness back after a type was picked.
    const int g = bare.indexOf(6);
    if (g >= 0) bare.groups.erase(bare.groups.begin() + g);
    cad::EntityFormat f;
    f.layer = QStringLiteral("Стіни");
    d->AddEntity(cad::CreateLine(*d, 0, 0, 2000, 1000, 1, f), d->ModelSpace());
    return d;
}

// Returns a reference into the vector passed in, so it must not outlive that vector. A name that
// is not found gives the static default state, which keeps the reference valid but means a
// misspelt layer is compared as defaults instead of stopping the test.
const cad::TLayerState& stateOf(const std::vector<cad::TLayerState>& states, const QString& name)
{
    for (const cad::TLayerState& s : states)
        if (s.Name == name) return s;
    static const cad::TLayerState none;
    return none;
}

// Answers the pickers and the colour dialog: green, 0,50 mm, "ISO dash".
int answerPickers(QDialog& dialog)
{
    if (auto* colour = qobject_cast<QColorDialog*>(&dialog)) {
        colour->setCurrentColor(QColor(0, 255, 0));
        colour->accept();
        return dialog.result();
    }
    auto* list = dialog.findChild<QTableWidget*>(QStringLiteral("LWeightListView"));
    // The two pickers are told apart by the object name of their list; a dialog with neither list
    // is rejected.
    if (!list) list = dialog.findChild<QTableWidget*>(QStringLiteral("LTypeListView"));
    if (!list) return int(QDialog::Rejected);
    const QString wanted = list->objectName() == QLatin1String("LWeightListView") ? QStringLiteral("0,50 мм")
                                                                                 : QStringLiteral("ISO dash");
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->text() == wanted) list->selectRow(r);
    // The runner stands in for exec(), so the dialog is closed by hand and its result is what the
    // caller sees.
    dialog.accept();
    return dialog.result();
}

class LayerDialogTest : public ::testing::Test {
protected:
    // The installed lambdas hold references to locals of the test body, which are gone by now.
    void TearDown() override { core::setModalRunner({}); }
    // The plan window looking at the drawing of layers (mode 1).
    void openPlan(cad::TCadDrawForm& window)
    {
        const QString file = planDir.filePath(QStringLiteral("plan.dxf"));
        layersDrawing()->Save(file);
        window.PreparePlanWindow(1, 0, 0, file, &planResult);
    }
    testsupport::TempDir planDir;
    // openPlan hands its address to the window, so it lives in the fixture, which outlives a
    // window local to the test.
    cad::TResultItem planResult;
};

TEST_F(LayerDialogTest, CancelPutsEveryLayerBackAndSaveKeepsTheChanges)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        auto d = layersDrawing();
        const std::vector<cad::TLayerState> before = cad::TakeLayerStates(*d);
        int repaints = 0;
        // Called first for the layer form and then, while its ClickCell runs, for each picker;
        // those nested calls take the answerPickers branch.
        core::setModalRunner([&](QDialog& dialog) {
            auto* form = qobject_cast<cad::TCadDrawLayerForm*>(&dialog);
            if (!form) return answerPickers(dialog);
            const int walls = form->RowOfLayer(QStringLiteral("Стіни"));
            form->ClickCell(walls, cad::TCadDrawLayerForm::colColor);
            form->ClickCell(walls, cad::TCadDrawLayerForm::colWeight);
            form->ClickCell(form->RowOfLayer(QStringLiteral("Без типу")), cad::TCadDrawLayerForm::colType);
            // Read while the form is still open: the edits reach the drawing before OK or cancel
            // is pressed, so cancel has to restore them.
            const auto changed = cad::TakeLayerStates(*d);
            EXPECT_EQ(stateOf(changed, QStringLiteral("Стіни")).LineWeight, 0.5);
            EXPECT_EQ(stateOf(changed, QStringLiteral("Без типу")).LineType, QStringLiteral("ISO dash"));
            EXPECT_NE(stateOf(changed, QStringLiteral("Стіни")).Color, stateOf(before, QStringLiteral("Стіни")).Color);
            (save ? form->btnOK : form->btnCancel)->click();
            return dialog.result();
        });
        EXPECT_EQ(cad::ShowLayerDialog(d.get(), [&] { ++repaints; }), save);
        // Three cells are changed, hence three repaints at least; more are allowed.
        EXPECT_GE(repaints, 3) << "each change is drawn at once";
        const auto after = cad::TakeLayerStates(*d);
        const cad::TLayerState& walls = stateOf(after, QStringLiteral("Стіни"));
        if (save) {
            EXPECT_EQ(walls.LineWeight, 0.5);
            // Pure green has the same number whether red or blue is the low byte, so this
            // comparison holds for either order.
            EXPECT_EQ(QColor::fromRgb(QRgb(walls.Color)), QColor(0, 255, 0));
        } else {
            EXPECT_EQ(walls.LineWeight, stateOf(before, QStringLiteral("Стіни")).LineWeight);
            EXPECT_EQ(walls.Color, stateOf(before, QStringLiteral("Стіни")).Color);
            EXPECT_TRUE(stateOf(after, QStringLiteral("Без типу")).LineType.isEmpty()) << "no line type again";
        }
    }
    EXPECT_FALSE(cad::ShowLayerDialog(nullptr, {}));
}

TEST_F(LayerDialogTest, SwitchesDefpointsAndTheWeightPicker)
{
    auto d = layersDrawing();
    cad::TCadDrawLayerForm form(*d, {});
    const int walls = form.RowOfLayer(QStringLiteral("Стіни"));
    form.ClickCell(walls, cad::TCadDrawLayerForm::colOn);
    // The temporary vector lives to the end of the full expression, so reading a field through
    // stateOf's reference is valid here; keeping the reference past this statement would not be.
    EXPECT_FALSE(stateOf(cad::TakeLayerStates(*d), QStringLiteral("Стіни")).Visible);
    form.ClickCell(walls, cad::TCadDrawLayerForm::colOn);
    EXPECT_TRUE(stateOf(cad::TakeLayerStates(*d), QStringLiteral("Стіни")).Visible) << "twice: as it was";
    const int defpoints = form.RowOfLayer(QStringLiteral("defpoints"));
    // The layer defpoints starts as not printed, and the click on its cell leaves it so.
    EXPECT_FALSE(form.lvLayers->item(defpoints, cad::TCadDrawLayerForm::colPrinted)->data(Qt::UserRole).toBool());
    form.ClickCell(defpoints, cad::TCadDrawLayerForm::colPrinted);
    EXPECT_FALSE(form.lvLayers->item(defpoints, cad::TCadDrawLayerForm::colPrinted)->data(Qt::UserRole).toBool());

    QStringList selected;
    core::setModalRunner([&](QDialog& dialog) {
        auto* list = dialog.findChild<QTableWidget*>(QStringLiteral("LWeightListView"));
        const QList<QTableWidgetItem*> items = list ? list->selectedItems() : QList<QTableWidgetItem*>();
        selected << (items.isEmpty() ? QString() : list->item(items.first()->row(), 0)->text());
        return int(QDialog::Rejected);
    });
    // For 0.254 the picker comes up with the row 0,25 мм selected; for -1 it selects nothing,
    // which is recorded as an empty string. Both runs are rejected, so only the preselection is
    // checked.
    double weight = 0.254;
    EXPECT_FALSE(cad::PickLineWeight(weight));
    weight = -1;
    cad::PickLineWeight(weight);
    EXPECT_EQ(selected, (QStringList{QStringLiteral("0,25 мм"), QString()}));
}

TEST_F(LayerDialogTest, TheConfigurationWindowStoresTheLayersChangedInTheDialog)
{
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("plan.dxf"));
    layersDrawing()->Save(file);
    // Taken from a second drawing of the same builder, so it equals the saved file's layers until
    // the preview overwrites it.
    std::vector<cad::TLayerState> stored = cad::TakeLayerStates(*layersDrawing());
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* layers = qobject_cast<cad::TCadDrawLayerForm*>(&dialog)) {
            // Reached from inside the window's branch below: triggering EditConfigProfileAction
            // opens this form while the first runner call is still running.
            layers->ClickCell(layers->RowOfLayer(QStringLiteral("Стіни")), cad::TCadDrawLayerForm::colOn);
            layers->btnOK->click();
            return dialog.result();
        }
        auto* window = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        EXPECT_TRUE(window->ConfigProfileAction->isEnabled());
        window->EditConfigProfileAction->trigger();
        // The id -3 marks layers edited by hand, as opposed to -2 once a profile is switched off
        // and 7 for a listed profile in the next test.
        EXPECT_EQ(window->ProfileId(), -3);
        // The caption tells the layers are as the user set them, not the action that set them.
        EXPECT_EQ(window->ConfigProfileAction->text(), QStringLiteral("*Змінено"));
        EXPECT_TRUE(window->ConfigProfileAction->isChecked());
        window->SaveAction->trigger();
        return dialog.result();
    });
    ASSERT_TRUE(cad::ShowCadConfigPreview(file, stored));
    EXPECT_FALSE(stateOf(stored, QStringLiteral("Стіни")).Visible);
    EXPECT_TRUE(stateOf(stored, QStringLiteral("Без типу")).Visible);
}

TEST_F(LayerDialogTest, ProfilesAndZonesOfThePlanWindow)
{
    cad::TCadDrawForm window;
    openPlan(window);
    cad::TLayerState missing;
    // The profile names a layer the drawing lacks; choosing it must leave the layer count and the
    // visibility as they were.
    missing.Name = QStringLiteral("Нема такого");
    window.SetOutputLists({{-3, QStringLiteral("*Екран"), QString()},
                           {5, QStringLiteral("Вхід"), QStringLiteral("0; 0; 0\r\n500; 0; 0\r\n500; 500; 0\r\n0; 500; 0\r\n0; 0; 0\r\n")}},
                          {{QStringLiteral("Двадцять два символи!!"), 7, {missing}}});
    const auto before = cad::TakeLayerStates(*window.CurrentImage());
    ASSERT_TRUE(window.ConfigProfileAction->isEnabled());
    // The menu fills itself on aboutToShow, so the signal is raised by hand before MIC0, the entry
    // of the first profile, can be looked up.
    window.findChild<QMenu*>(QStringLiteral("ConfigPopupMenu"))->aboutToShow();
    QAction* item = window.findChild<QMenu*>(QStringLiteral("ConfigPopupMenu"))->findChild<QAction*>(QStringLiteral("MIC0"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(window.ProfileId(), 7);
    // The 22-character name is cut to its first 9 characters plus three dots, 12 in all.
    EXPECT_EQ(window.ConfigProfileAction->text(), QStringLiteral("Двадцять ..."));
    const auto after = cad::TakeLayerStates(*window.CurrentImage());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Visible, before[i].Visible);
    // "Профіль" pressed again switches the profile off.
    window.ConfigProfileAction->trigger();
    EXPECT_EQ(window.ProfileId(), -2);

    window.ShowZone(5);
    EXPECT_EQ(window.StatusText(), QStringLiteral("Зона: Вхід"));
    EXPECT_TRUE(window.ZoneAction->isChecked());
    window.ZoneAction->trigger();
    EXPECT_EQ(window.StatusText(), QStringLiteral("Зона не вибрана"));
    EXPECT_FALSE(window.ZoneAction->isChecked());
}

TEST_F(LayerDialogTest, TheControlButtonsCarryTheirCaptionsAndHintsAndShowThemWhole)
{
    cad::TCadDrawForm window;
    openPlan(window);
    window.SetOutputLists({{-3, QStringLiteral("*Екран"), QString()},
                           {5, QStringLiteral("ЖУРНАЛЬНИЙ ЗАЛ ПІВНІЧ"), QStringLiteral("0; 0; 0\r\n500; 0; 0\r\n500; 500; 0\r\n0; 500; 0\r\n0; 0; 0\r\n")}},
                          {{QStringLiteral("ШИРОКІ ШАРИ ПЛАНУ ЗАЛУ"), 7, {}}});
    window.show();
    // The events let the layout give the buttons their real widths, which the size checks compare.
    QCoreApplication::processEvents();
    const struct {
        QAction* action;
        const char* caption;
        const char* hint;
    } actions[] = {
        {window.ConfigProfileAction, "Профіль", "Профіль"},
        {window.EditConfigProfileAction, "Змінити", "Змінити профіль відображення - конфігуратор"},
        {window.DefaultConfigProfileAction, "*Відключити", "Відключити дію профілів"},
        {window.ZoneAction, "Зона", "Зона"},
        {window.PrintStandAction, "Друк", "Друкувати видиму зону"},
        {window.ExportStandAction, "Експорт", "Експорт"}, // no hint of its own
    };
    for (const auto& a : actions) {
        EXPECT_EQ(a.action->text(), QString::fromUtf8(a.caption));
        EXPECT_EQ(a.action->toolTip(), QString::fromUtf8(a.hint));
    }
    EXPECT_EQ(window.findChild<QToolButton*>(QStringLiteral("ConfigListBtn"))->toolTip(), QStringLiteral("Список профілів"));
    EXPECT_EQ(window.findChild<QToolButton*>(QStringLiteral("ZoneListBtn"))->toolTip(), QStringLiteral("Список зон"));
    // Whole captions: the buttons as they are, and with a profile and a zone of long names.
    const auto whole = [&](const char* when) {
        for (const char* name : {"ConfigProfileActionBtn", "ZoneActionBtn", "PrintStandActionBtn", "ExportStandActionBtn"}) {
            auto* b = window.findChild<QToolButton*>(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            // sizeHint is the width the full caption needs; a value larger than the real width
            // would mean clipped text. The ASSERT above leaves only the lambda, not the test.
            EXPECT_LE(b->sizeHint().width(), b->width()) << name << " " << when << ": " << b->text().toStdString();
        }
    };
    whole("at first");
    window.findChild<QMenu*>(QStringLiteral("ConfigPopupMenu"))->aboutToShow();
    window.findChild<QMenu*>(QStringLiteral("ConfigPopupMenu"))->findChild<QAction*>(QStringLiteral("MIC0"))->trigger();
    window.ShowZone(5);
    // The new captions need another layout pass before measuring again.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.ConfigProfileAction->text(), QStringLiteral("ШИРОКІ ША..."));
    EXPECT_EQ(window.ZoneAction->text(), QStringLiteral("ЖУРНАЛЬНИ..."));
    whole("with a profile and a zone");
}

} // namespace
