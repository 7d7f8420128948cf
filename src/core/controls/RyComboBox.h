#pragma once
// Edit controls with a drawn border, a button inside the right edge and a popup
// dropped below the box. Kept in the core: the core's cached type and group trees
// are the tree combo's first user.
#include <QColor>
#include <QLineEdit>

enum TBorderDrawStyle : unsigned char { bdsDefault, bdsNull, bdsFlat, bdsFrame };
enum TEditStyle : unsigned char { esSimple, esEllipsis, esPickList };

// An edit whose border is flat, framed on chosen sides or not drawn at all.
class TRyCustomEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TRyCustomEdit(QWidget* parent = nullptr);

    bool BorderLeft() const { return m_sides & 1; }
    bool BorderTop() const { return m_sides & 2; }
    bool BorderRight() const { return m_sides & 4; }
    bool BorderBottom() const { return m_sides & 8; }
    void SetBorderLeft(bool on) { setSide(1, on); }
    void SetBorderTop(bool on) { setSide(2, on); }
    void SetBorderRight(bool on) { setSide(4, on); }
    void SetBorderBottom(bool on) { setSide(8, on); }
    TBorderDrawStyle BorderDrawStyle() const { return m_drawStyle; }
    void SetBorderDrawStyle(TBorderDrawStyle style);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor& color);
    Qt::Alignment Alignment() const { return alignment() & Qt::AlignHorizontal_Mask; }
    void SetAlignment(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The flat or framed border over the painted edit.
    void paintBorder();

private:
    void setSide(int bit, bool on);
    int m_sides = 1 | 2 | 4 | 8;
    TBorderDrawStyle m_drawStyle = bdsFlat;
    QColor m_borderColor;
};

class TRyEdit : public TRyCustomEdit {
    Q_OBJECT
public:
    using TRyCustomEdit::TRyCustomEdit;
};

// The edit with an ellipsis button or a drop-down arrow inside its right edge.
class TRyCustomComboBox : public TRyEdit {
    Q_OBJECT
public:
    explicit TRyCustomComboBox(QWidget* parent = nullptr);

    TEditStyle EditStyle() const { return m_editStyle; }
    void SetEditStyle(TEditStyle style);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    QRect ButtonRect() const;
    bool IsButtonPressed() const { return m_pressed; }

Q_SIGNALS:
    void OnEditButtonClick();

protected:
    virtual void UpdateEditRect();
    virtual bool HasPopupControl() const { return false; }
    virtual void DoEditButtonClick();
    virtual void ButtonMouseDown(const QPoint& pos);
    void StopTracking();
    bool IsTracking() const { return m_tracking; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The double-click action away from the button.
    virtual void DoubleClickAction(QMouseEvent* event);

private:
    void trackButton(const QPoint& pos);
    void updateCursor();
    TEditStyle m_editStyle = esSimple;
    int m_buttonWidth;
    bool m_tracking = false;
    bool m_pressed = false;
};

// A read-only combo that drops a popup control below itself and takes its value
// when it closes; the popup comes from a subclass.
class TRyCustomComboPopup : public TRyCustomComboBox {
    Q_OBJECT
public:
    explicit TRyCustomComboPopup(QWidget* parent = nullptr);

    QWidget* PopupControl() const { return m_popup; }
    bool ListVisible() const { return m_listVisible; }
    int DropDownWidth() const { return m_dropDownWidth; }
    int DropDownHeight() const { return m_dropDownHeight; }
    void SetDropDownWidth(int width) { m_dropDownWidth = width; }
    void SetDropDownHeight(int height) { m_dropDownHeight = height; }

    virtual void DropDown();
    virtual void CloseUp(bool accept);

Q_SIGNALS:
    void OnDropDown(QObject* sender);
    // The handler may change the text the box takes.
    void OnCloseUp(QObject* sender, QString& text);

protected:
    // Called once from the subclass's constructor.
    void InitPopup();
    virtual QWidget* CreatePopupControl() { return nullptr; }
    virtual void GetListValue(QString& text) { Q_UNUSED(text); }
    virtual void DoDropDown();
    virtual void SetDropDownSize(int width, int height, bool client);
    virtual void DoCloseUp(QString& text);
    virtual void ListMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos);
    virtual void EditKeyDown(int& key, Qt::KeyboardModifiers shift);
    void ButtonMouseDown(const QPoint& pos) override;
    bool HasPopupControl() const override { return m_popup != nullptr; }
    void DoubleClickAction(QMouseEvent* event) override;
    // Hides the popup without taking its value (the common tail of CloseUp).
    void HidePopup();

    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_popup = nullptr;
    int m_dropDownWidth = 0;
    int m_dropDownHeight = 0;
    bool m_listVisible = false;
};
