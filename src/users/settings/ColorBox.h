#pragma once
// A colour box of the settings: a button that shows the colour of a stored value (the
// Windows encoding of the settings, core/settings/SettingColors.h) and offers the box's
// default or a colour chosen in the colour dialog, which is kept as 0x00BBGGRR.
#include <QToolButton>

class TColorBox : public QToolButton {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);

    int Value() const { return m_value; }
    void SetValue(int value);
    int DefaultValue() const { return m_default; }
    void SetDefaultValue(int value) { m_default = value; }
    // The colour dialog on the box's colour; a colour chosen there becomes the value.
    void ChooseColor();

Q_SIGNALS:
    void valueChanged(int value);

private:
    void Repaint();
    int m_value = 0;
    int m_default = 0;
};
