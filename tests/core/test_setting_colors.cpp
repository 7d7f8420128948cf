// The colours of the settings in the stored Windows encoding: the system colours map to the
// palette's roles, any other value is 0x00BBGGRR both ways.
#include "core/settings/SettingColors.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

TEST(SettingColors, SystemColoursAreThePalettesAndOthersAreBgr)
{
    const QPalette p = QApplication::palette();
    const struct {
        int value;
        QPalette::ColorRole role;
    } system[] = {
        {-16777211, QPalette::Base},       // 0xFF000005 window
        {-16777208, QPalette::Text},       // 0xFF000008 window text
        {-16777201, QPalette::Button},     // 0xFF00000F button face
        {-16777187, QPalette::Highlight},  // 0xFF00001D menu highlight
    };
    for (const auto& s : system) EXPECT_EQ(core::ColorFromSetting(s.value), p.color(s.role)) << s.value;
    // No system colour the palette knows: the default given, else the window colour.
    EXPECT_EQ(core::ColorFromSetting(-1, QColor(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(core::ColorFromSetting(-16777100), p.color(QPalette::Window));

    for (int value : {0x00FFF0D1, 0x00F0CAA6, 0x000000FF, 0})
        EXPECT_EQ(core::ColorToSetting(core::ColorFromSetting(value)), value) << value;
    EXPECT_EQ(core::ColorFromSetting(0x00563412), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(core::ColorToSetting(QColor(0x12, 0x34, 0x56)), 0x00563412);
}

} // namespace
