#pragma once
// The collapsible toolbar of a docked panel, made from the host's popup menu: a narrow
// strip with a ">" / "<" button and the upright words "панель управління", and beside it
// a band of one button per menu item (separators kept, each caption whole). The band starts
// collapsed; a click on the strip or a double click on the band folds it.
#include <QFrame>

class QMenu;
class QToolBar;
class QToolButton;

class QLayout;
class QObject;

// One upright toolbar in the layout with a button per item of the menu, as the band
// and the list panel both show it; the filter sees the bar's events.
QToolBar* BuildMenuToolBar(QWidget* parent, QLayout* layout, QMenu* menu, QObject* filter);

class TMenuToolBand : public QFrame {
    Q_OBJECT
public:
    explicit TMenuToolBand(QWidget* parent = nullptr);

    // The buttons of the menu's items; the band is hidden without a menu.
    void Build(QMenu* menu);
    QToolBar* ToolBar() const { return m_bar; }
    bool IsOpen() const { return m_open; }
    void SetOpen(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* m_strip = nullptr;
    QToolButton* m_stripButton = nullptr;
    QFrame* m_band = nullptr;
    QToolBar* m_bar = nullptr;
    QMenu* m_menu = nullptr;
    bool m_open = false;
};
