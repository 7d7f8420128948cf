// The period settings dialog of the whole program: a setting that a registered editor reads
// is offered, and no control is held back by a hint that a part of the program is missing.
#include "Registrations.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "support/TestDb.h"
#include "users/settings/OptionKeys.h"
#include "core/controls/ComboTreeView.h"
#include "users/settings/OptionsForm.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class PeriodSettingsReaders : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        main = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        RegisterSubsystems();
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
        td1->LoadUserRights(0);
    }
    void TearDown() override
    {
        d2.reset();
        main.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
};

TEST_F(PeriodSettingsReaders, EverySettingARegisteredEditorReadsIsOffered)
{
    core::SettingsList settings;
    td1->LoadSettings(1, 101, settings, 0);
    TOptionsForm form;
    form.OpenOptions(QStringLiteral("Настройки (період): 1"), QStringLiteral("Настройки (період)"), settings);

    // The settings the stand and CAD editors take for a new stand, CAD stand or island.
    const struct {
        const char* control;
        const char* reader;
    } readers[] = {
        {"StandTypeDBEdit", "TStandForm"},           {"StandStateDBEdit", "TStandForm"},
        {"cbNumFromDocStand", "TStandForm"},         {"DocNumFormatStandCB", "TStandForm"},
        {"cbStandNumMakeList", "TStandForm"},        {"ProektNumberStandNameCB", "TStandForm"},
        {"CadStandTypeDBEdit", "TCadStandForm"},     {"CadStandStateDBEdit", "TCadStandForm"},
        {"CadIslandTypeDBEdit", "TCadIslandForm"},   {"CadIslandStateDBEdit", "TCadIslandForm"},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.control);
        ASSERT_TRUE(framework::HasEditor(QString::fromLatin1(r.reader))) << r.reader;
        // A type or state edit stands behind its tree once the lists open: the tree answers.
        QWidget* control = form.ComboTree(QString::fromLatin1(r.control));
        if (!control) control = form.findChild<QWidget*>(QString::fromLatin1(r.control));
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->isEnabled());
        EXPECT_TRUE(control->toolTip().isEmpty() || !control->toolTip().contains(QStringLiteral("немає")))
            << control->toolTip().toStdString();
    }

    // What stays held back says so for a reason of its own, never for a missing part.
    QStringList held;
    for (const users::options::KeyDef& key : users::options::Keys()) {
        auto* control = form.findChild<QWidget*>(QString::fromLatin1(key.control));
        if (!control || control->isEnabled()) continue;
        const QString hint = control->toolTip();
        EXPECT_FALSE(hint.isEmpty()) << key.control;
        if (hint.contains(QStringLiteral("у цій версії")) || hint.contains(QStringLiteral("ще немає")) ||
            hint.contains(QStringLiteral("ще не ")))
            held << QString::fromLatin1(key.control) + QStringLiteral(": ") + hint;
    }
    EXPECT_TRUE(held.isEmpty()) << held.join(u'\n').toStdString();
}

} // namespace
