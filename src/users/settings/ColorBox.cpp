/*
 * Keeps a colour as a settings number and shows it as a swatch on a button. A click on the button
 * or the second menu entry opens the colour dialog, the first entry takes the default; both ways
 * end in SetValue, which repaints and signals.
 */
#include "users/settings/ColorBox.h"

#include "core/session/ModalRun.h"
#include "core/settings/SettingColors.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

TColorBox::TColorBox(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(48, 16));
    auto* menu = new QMenu(this);
    QAction* standard = menu->addAction(QStringLiteral("За умовчанням"));
    standard->setObjectName(QStringLiteral("DefaultColorAction"));
    connect(standard, &QAction::triggered, this, [this] { SetValue(m_default); });
    QAction* other = menu->addAction(QStringLiteral("Інший колір..."));
    other->setObjectName(QStringLiteral("OtherColorAction"));
    connect(other, &QAction::triggered, this, [this] { ChooseColor(); });
    setMenu(menu);
    connect(this, &QToolButton::clicked, this, [this] { ChooseColor(); });
    Repaint();
}

void TColorBox::SetValue(int value)
{
    // Compared before the value is overwritten. Setting the same colour again sends no signal, so
    // a listener that writes the value back does not start a loop.
    const bool changed = value != m_value;
    m_value = value;
    Repaint();
    if (changed) Q_EMIT valueChanged(value);
}

void TColorBox::ChooseColor()
{
    QColorDialog dialog(core::ColorFromSetting(m_value), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setWindowTitle(toolTip().isEmpty() ? QStringLiteral("Колір") : toolTip());
    if (core::execModal(dialog) != QDialog::Accepted) return;
    SetValue(core::ColorToSetting(dialog.selectedColor()));
}

void TColorBox::Repaint()
{
    QPixmap swatch(iconSize());
    swatch.fill(core::ColorFromSetting(m_value));
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel outline reaches one pixel past the rectangle's size, so the 48 by 16 swatch
    // needs a 47 by 15 rectangle to keep its right and bottom edges visible.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
}
