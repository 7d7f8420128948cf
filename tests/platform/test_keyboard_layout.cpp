// Which keyboard group holds the Latin layout, read from the XKB symbols description.
#include "platform/input/KeyboardLayout.h"

#include <gtest/gtest.h>

TEST(KeyboardLayout, GroupHoldingUs)
{
    const std::pair<const char*, int> cases[] = {
        {"pc+us+inet(evdev)", 0},
        {"pc+ua+us:2+inet(evdev)", 1},
        {"pc+ua+ru:2+us:3+inet(evdev)", 2},
        {"pc+us(intl)+ua:2", 0},
        {"pc+ua+inet(evdev)", -1},
        {"", -1},
    };
    for (const auto& [symbols, group] : cases) EXPECT_EQ(platform::LatinGroupOf(symbols), group) << symbols;
    EXPECT_EQ(platform::LatinGroupOf(nullptr), -1);
}
