#pragma once
// The bar of buttons along the bottom of the main window: one button for each MDI child
// window opened after the bar was hooked to the MDI area. The button of the active child
// is the selected one; clicking a button brings its window to the front.
#include <QAbstractScrollArea>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QPainter;
class QTimer;
class TMdiButtonGroup;
class TMdiGrpButtonItems;

// One button: the MDI child it stands for, or a caption, hint and image of its own.
class TMdiGrpButtonItem {
public:
    explicit TMdiGrpButtonItem(TMdiGrpButtonItems* collection);
    virtual ~TMdiGrpButtonItem();
    TMdiGrpButtonItem(const TMdiGrpButtonItem&) = delete;
    TMdiGrpButtonItem& operator=(const TMdiGrpButtonItem&) = delete;

    // The form's caption, else the item's own (or its action's).
    QString Caption() const;
    void SetCaption(const QString& caption);
    // The form's hint (tool tip), else the item's own (or its action's).
    QString Hint() const;
    void SetHint(const QString& hint);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    // A linked action stands for the item's click; it is forgotten when the action goes.
    QAction* Action() const { return m_action.data(); }
    void SetAction(QAction* action);
    std::function<void(TMdiGrpButtonItem*)> OnClick;

    // The MDI sub-window of the form; a form inside a sub-window is taken as its sub-window.
    QMdiSubWindow* Form() const;
    void SetForm(QWidget* form);

    TMdiGrpButtonItems* Collection() const { return m_collection; }
    TMdiButtonGroup* ButtonGroup() const;
    int Index() const;
    void SetIndex(int index);
    int ID() const { return m_id; }
    void ScrollIntoView();
    // Caption, hint, image, action and click handler; not the form.
    virtual void Assign(const TMdiGrpButtonItem& source);

private:
    friend class TMdiGrpButtonItems;
    friend class TMdiButtonGroup;
    void Changed();

    TMdiGrpButtonItems* m_collection;
    int m_id = 0;
    QString m_caption;
    QString m_hint;
    int m_imageIndex = -1;
    QPointer<QAction> m_action;
    QPointer<QMdiSubWindow> m_form;
    const QObject* m_formId = nullptr; // still comparable while the window is being destroyed
};

// The buttons of a bar, in order. Structural changes made between BeginUpdate and the
// matching EndUpdate reach the bar once, at the end, keeping the selected button.
class TMdiGrpButtonItems {
public:
    explicit TMdiGrpButtonItems(TMdiButtonGroup* buttonGroup);
    ~TMdiGrpButtonItems();
    TMdiGrpButtonItems(const TMdiGrpButtonItems&) = delete;
    TMdiGrpButtonItems& operator=(const TMdiGrpButtonItems&) = delete;

    TMdiButtonGroup* ButtonGroup() const { return m_buttonGroup; }
    int Count() const { return int(m_items.size()); }
    TMdiGrpButtonItem* Items(int index) const;
    TMdiGrpButtonItem* operator[](int index) const { return Items(index); }
    TMdiGrpButtonItem* Add();
    void Delete(int index);
    void Clear();
    void Move(int fromIndex, int toIndex);
    TMdiGrpButtonItem* FindItemID(int id) const;
    int IndexOf(const TMdiGrpButtonItem* item) const;
    void Assign(const TMdiGrpButtonItems& source);

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

protected:
    virtual std::unique_ptr<TMdiGrpButtonItem> NewItem();

private:
    friend class TMdiGrpButtonItem;
    void ItemChanged(TMdiGrpButtonItem* item);
    void StructureChanged();

    TMdiButtonGroup* m_buttonGroup;
    std::vector<std::unique_ptr<TMdiGrpButtonItem>> m_items;
    int m_nextId = 0;
    int m_updateCount = 0;
    int m_originalId = -1; // the selected item's ID when the outermost batch began
};

class TMdiButtonGroup : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum TGrpButtonOption {
        gboAllowReorder = 0x1,
        gboFullSize = 0x2,
        gboGroupStyle = 0x4,
        gboShowCaptions = 0x8,
    };
    Q_DECLARE_FLAGS(TGrpButtonOptions, TGrpButtonOption)
    enum TButtonDrawStateFlag {
        bdsSelected = 0x1,
        bdsHot = 0x2,
        bdsFocused = 0x4,
        bdsDown = 0x8,
        bdsDragged = 0x10,
        bdsInsertLeft = 0x20,
        bdsInsertTop = 0x40,
        bdsInsertRight = 0x80,
        bdsInsertBottom = 0x100,
    };
    Q_DECLARE_FLAGS(TButtonDrawState, TButtonDrawStateFlag)
    enum TMdiButtonGroupDrawingStyle { dsNormal, dsGradient };
    enum TBorderStyle { bsNone, bsSingle };

    explicit TMdiButtonGroup(QWidget* parent = nullptr);
    ~TMdiButtonGroup() override;

    TMdiGrpButtonItems& Items() { return *m_items; }
    const TMdiGrpButtonItems& Items() const { return *m_items; }
    void SetItems(const TMdiGrpButtonItems& items); // copies

    TGrpButtonOptions ButtonOptions() const { return m_options; }
    void SetButtonOptions(TGrpButtonOptions options);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height);
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    const QList<QIcon>& Images() const { return m_images; }
    void SetImages(const QList<QIcon>& images, QSize imageSize = QSize(16, 16));
    TMdiButtonGroupDrawingStyle DrawingStyle() const { return m_drawingStyle; }
    void SetDrawingStyle(TMdiButtonGroupDrawingStyle style);
    QColor GradientStartColor() const;
    void SetGradientStartColor(const QColor& color);
    QColor GradientEndColor() const { return m_gradientEnd; }
    void SetGradientEndColor(const QColor& color);
    QColor HotTrackColor() const { return m_hotTrackColor; }
    void SetHotTrackColor(const QColor& color);
    unsigned Margin() const { return m_margin; }
    void SetMargin(unsigned margin);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool show) { m_showHint = show; }

    // Events.
    std::function<void(TMdiButtonGroup*, int)> OnButtonClicked;
    std::function<void(TMdiButtonGroup*, int)> OnHotButton; // -1: no hot button
    std::function<void(TMdiButtonGroup*, int, int)> OnReorderButton; // old index, new index
    std::function<void(TMdiButtonGroup*)> OnClick;
    using DrawEvent = std::function<void(TMdiButtonGroup*, int, QPainter*, const QRect&, TButtonDrawState)>;
    using DrawIconEvent =
        std::function<void(TMdiButtonGroup*, int, QPainter*, const QRect&, TButtonDrawState, int& textOffset)>;
    void SetOnBeforeDrawButton(DrawEvent event);
    void SetOnDrawButton(DrawEvent event);
    void SetOnAfterDrawButton(DrawEvent event);
    void SetOnDrawIcon(DrawIconEvent event);

    // Watches the MDI area: its children get buttons as they open and lose them as they
    // close, and the active child's button is selected.
    void SetMdiClient(QMdiArea* client);
    QMdiArea* MdiClient() const;

    QRect ButtonRect(int index) const;
    int ButtonAtPoint(int x, int y) const;
    void ScrollIntoView(int index);
    TMdiGrpButtonItem* FindFormButton(QWidget* form) const;
    void AddFormButton(QWidget* form);
    void RemoveFormButton(QWidget* form);
    void SelectFormButton(QWidget* form);
    // Items, button size and options of another bar.
    void Assign(const TMdiButtonGroup& source);

    // Layout state.
    int ScrollPosition() const { return m_scrollPos; }
    int MaxScrollPosition() const { return m_maxScroll; }
    int VisibleRows() const;
    int ColumnCount() const;
    int FocusIndex() const { return m_focusIndex; }
    int HotIndex() const { return m_hotIndex; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    virtual TMdiGrpButtonItem* CreateButton();
    virtual void DrawButton(int index, QPainter* canvas, TButtonDrawState state, const QRect& rect);
    virtual void DoButtonClicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TMdiGrpButtonItems;
    void ItemsChanged(TMdiGrpButtonItem* item);
    // The set or order of the items changed; selectedId: the item selected before.
    void ItemsStructureChanged(int selectedId);
    void RecalcLayout();
    int FirstVisible() const { return m_scrollPos * ColumnCount(); }
    void SetScrollPosition(int position);
    void ScrollLines(int lines);
    void UpdateButton(int index);
    void SetHotIndex(int index);
    void PaintBackground(QPainter& painter, const QRect& rect) const;
    QColor ButtonFace() const;

    // The MDI hook.
    void UnhookClient();
    void ClientWindowProc(QObject* watched, QEvent* event);
    void WatchMdiChild(QObject* child);
    void SyncMdiChildren();
    void ScheduleSync();
    void ScheduleActiveQuery();
    void RemoveButtonOf(const QObject* form);

    // Reordering.
    void StartButtonDrag();
    void EndButtonDrag();
    int DropIndexAt(const QPoint& pos) const;
    void SetInsertionBars(int left, int top, int right, int bottom);
    void DragScrollStep();
    int DragScrollDirection(const QPoint& pos) const;

    std::unique_ptr<TMdiGrpButtonItems> m_items;
    TGrpButtonOptions m_options;
    TBorderStyle m_borderStyle = bsNone;
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    int m_itemIndex = -1;
    QList<QIcon> m_images;
    QSize m_imageSize{16, 16};
    TMdiButtonGroupDrawingStyle m_drawingStyle = dsNormal;
    QColor m_gradientStart; // invalid: the window colour of the palette
    QColor m_gradientEnd{198, 196, 202};
    QColor m_hotTrackColor{198, 211, 239};
    unsigned m_margin = 4;
    bool m_showHint = false;
    DrawEvent m_onBeforeDrawButton;
    DrawEvent m_onDrawButton;
    DrawEvent m_onAfterDrawButton;
    DrawIconEvent m_onDrawIcon;

    int m_focusIndex = -1;
    int m_hotIndex = -1;
    int m_pressedIndex = -1;
    int m_dragIndex = -1;
    int m_insertLeft = -1;
    int m_insertTop = -1;
    int m_insertRight = -1;
    int m_insertBottom = -1;
    int m_scrollPos = 0;
    int m_maxScroll = 0;
    bool m_dragStarted = false;
    bool m_moveInProgress = false;
    bool m_activating = false;
    bool m_inRecalc = false;
    bool m_recalcAgain = false;
    QPoint m_mouseDownPos;
    QPoint m_dragPos;
    QTimer* m_dragScrollTimer = nullptr;

    QPointer<QMdiArea> m_client;
    QPointer<QWidget> m_clientViewport;
    QSet<const QObject*> m_pendingChildren; // added to the area, not yet complete sub-windows
    bool m_syncQueued = false;
    bool m_activeQueryQueued = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TMdiButtonGroup::TGrpButtonOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMdiButtonGroup::TButtonDrawState)
