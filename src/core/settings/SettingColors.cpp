/*
 * Converts between stored colour numbers and screen colours; a system colour does not survive the
 * round trip, because ColorToSetting writes the palette's present colour as a fixed number that no
 * longer follows the palette.
 */
#include "core/settings/SettingColors.h"

#include <QApplication>
#include <QPalette>

namespace core {

QColor ColorFromSetting(int value, const QColor& systemDefault)
{
    // Red is the low byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
    if (value >= 0) return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    const QPalette p = QApplication::palette();
    // Only 0xFF0000nn names a system colour; any other negative value is none.
    if ((quint32(value) & 0xFFFFFF00u) == 0xFF000000u) {
        // For example -16777211 is 0xFF000005, so nn is 5 and the palette's base colour is
        // returned.
        switch (value & 0xFF) {
        case 4: case 15: return p.color(QPalette::Button);
        case 5: return p.color(QPalette::Base);
        case 7: case 8: return p.color(QPalette::Text);
        case 13: case 29: return p.color(QPalette::Highlight);
        case 14: return p.color(QPalette::HighlightedText);
        case 16: return p.color(QPalette::Mid);
        case 17: case 19: return p.color(QPalette::Disabled, QPalette::WindowText);
        case 18: return p.color(QPalette::ButtonText);
        case 20: return p.color(QPalette::Light);
        case 21: return p.color(QPalette::Shadow);
        case 22: return p.color(QPalette::Midlight);
        case 23: return p.color(QPalette::ToolTipText);
        case 24: return p.color(QPalette::ToolTipBase);
        default: break;
        }
    }
    return systemDefault.isValid() ? systemDefault : p.color(QPalette::Window);
}

int ColorToSetting(const QColor& color)
{
    // Alpha is dropped, and an invalid colour is stored as 0, which reads back as black.
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

} // namespace core
