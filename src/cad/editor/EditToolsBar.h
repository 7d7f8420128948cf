#pragma once
// The element editor's tool bar: "Редактор" switches the editor on and off, the drawing
// tools of the six element kinds, copy and delete, and the property boxes (layer, colour,
// line type, line weight, text style, text height) that write their choice into a new or
// edited element and show the properties of an element whose edit starts.
#include "cad/editor/EditManager.h"

#include <QComboBox>
#include <QWidget>

class QToolBar;
class QToolButton;

namespace cad {

class TcdToolsBar;

class TcdCustomToolsPanel : public QWidget {
    Q_OBJECT
public:
    TcdCustomToolsPanel(TcdEditManagerConnect* connect, QWidget* parent);
    ~TcdCustomToolsPanel() override;
    virtual void EditorEvent(TEditManagerEvent, DxfRecord*) {}

protected:
    TcdEditManagerConnect* Connect;
};

class TcdStateToolsPanel : public TcdCustomToolsPanel {
    Q_OBJECT
public:
    TcdStateToolsPanel(TcdEditManagerConnect* connect, QWidget* parent);
    void EditorEvent(TEditManagerEvent event, DxfRecord* entity) override;
    QToolButton* Button = nullptr;
};

class TcdSimpleDrawToolsPanel : public TcdCustomToolsPanel {
    Q_OBJECT
public:
    TcdSimpleDrawToolsPanel(TcdEditManagerConnect* connect, QWidget* parent);
    void EditorEvent(TEditManagerEvent event, DxfRecord* entity) override;
    // Presses the first enabled button of the tag (an element code, -11 copy, -10 delete).
    void PressTool(int code);
    void UpdateButtons(bool editing);
    QToolButton* ButtonOfTag(int tag) const;
    QToolBar* ToolBar = nullptr;
    QToolBar* ActionBar = nullptr;

private:
    void Clicked(QToolButton* button);
};

class TcdCadCustomComboBox : public QComboBox {
    Q_OBJECT
public:
    TcdCadCustomComboBox(TcdEditManagerConnect* connect, QWidget* parent);
    ~TcdCadCustomComboBox() override;
    virtual void EditorEvent(TEditManagerEvent event, DxfRecord* entity);
    virtual void FillItems() = 0;
    virtual void ReadFromEntity(DxfRecord* entity) = 0;
    virtual void ApplyToEntity(DxfRecord* entity) = 0;
    // Paints the sample of an item into the sample area.
    virtual void DrawSample(QPainter& painter, const QRect& area, int index) const = 0;
    void SaveSelection() { SavedIndex = currentIndex(); }
    void RestoreSelection();
    void SetLayer(const QString& layer);
    static bool IsTextEntity(const DxfRecord* entity);
    int SavedIndex = -1;
    int SampleWidth = 30;
    QString Layer; // the layer of the by-layer samples

protected:
    DxfDrawing* Drawing() const;
    TcdEditManagerConnect* Connect;
};

class TcdLayerComboBox : public TcdCadCustomComboBox {
    Q_OBJECT
public:
    using TcdCadCustomComboBox::TcdCadCustomComboBox;
    // A layer the editor made since the box was filled is offered too.
    void EditorEvent(TEditManagerEvent event, DxfRecord* entity) override;
    void FillItems() override;
    void ReadFromEntity(DxfRecord* entity) override;
    void ApplyToEntity(DxfRecord* entity) override;
    void DrawSample(QPainter& painter, const QRect& area, int index) const override;
    QString SelectedLayer() const { return currentIndex() >= 0 ? currentText() : QString(); }

private:
    int m_layerCount = -1;
};

class TcdColorComboBox : public TcdCadCustomComboBox {
    Q_OBJECT
public:
    using TcdCadCustomComboBox::TcdCadCustomComboBox;
    void FillItems() override;
    void ReadFromEntity(DxfRecord* entity) override;
    void ApplyToEntity(DxfRecord* entity) override;
    void DrawSample(QPainter& painter, const QRect& area, int index) const override;
    // The caption of a palette colour ("clRed", "$007F7FFF").
    static QString ColorCaption(int index);
    // The RGB value (0xRRGGBB) of a palette index 1..255.
    static unsigned PaletteRgb(int index);
};

class TcdLTypeComboBox : public TcdCadCustomComboBox {
    Q_OBJECT
public:
    TcdLTypeComboBox(TcdEditManagerConnect* connect, QWidget* parent);
    void FillItems() override;
    void ReadFromEntity(DxfRecord* entity) override;
    void ApplyToEntity(DxfRecord* entity) override;
    void DrawSample(QPainter& painter, const QRect& area, int index) const override;
};

class TcdLWeightComboBox : public TcdCadCustomComboBox {
    Q_OBJECT
public:
    TcdLWeightComboBox(TcdEditManagerConnect* connect, QWidget* parent);
    void FillItems() override;
    void ReadFromEntity(DxfRecord* entity) override;
    void ApplyToEntity(DxfRecord* entity) override;
    void DrawSample(QPainter& painter, const QRect& area, int index) const override;
};

class TcdTextStyleComboBox : public TcdCadCustomComboBox {
    Q_OBJECT
public:
    TcdTextStyleComboBox(TcdEditManagerConnect* connect, QWidget* parent);
    void FillItems() override;
    void ReadFromEntity(DxfRecord* entity) override;
    void ApplyToEntity(DxfRecord* entity) override;
    void DrawSample(QPainter& painter, const QRect& area, int index) const override;
};

class TcdTextHeightComboBox : public TcdCadCustomComboBox {
    Q_OBJECT
public:
    using TcdCadCustomComboBox::TcdCadCustomComboBox;
    void FillItems() override;
    void ReadFromEntity(DxfRecord* entity) override;
    void ApplyToEntity(DxfRecord* entity) override;
    void DrawSample(QPainter&, const QRect&, int) const override {}
    // The value of the current item ("-1", "0", "1000" …).
    QString ValueText() const;
    // The 50 heights offered for a drawing of that height.
    static QStringList Heights(double drawingHeight);
};

class TcdMainPropToolsPanel : public TcdCustomToolsPanel {
    Q_OBJECT
public:
    TcdMainPropToolsPanel(TcdEditManagerConnect* connect, QWidget* parent);
    void LayerChange();
    TcdLayerComboBox* LayerBox = nullptr;
    TcdColorComboBox* ColorBox = nullptr;
    TcdLTypeComboBox* LTypeBox = nullptr;
    TcdLWeightComboBox* LWeightBox = nullptr;
};

class TcdTextPropToolsPanel : public TcdCustomToolsPanel {
    Q_OBJECT
public:
    TcdTextPropToolsPanel(TcdEditManagerConnect* connect, QWidget* parent);
    TcdTextStyleComboBox* TextStyleBox = nullptr;
    TcdTextHeightComboBox* TextHeightBox = nullptr;
};

class TcdToolsBar : public QWidget {
    Q_OBJECT
public:
    explicit TcdToolsBar(TcdEditManagerConnect* connect, QWidget* parent = nullptr);
    ~TcdToolsBar() override;
    // Alt with C, L, M, P, R or T presses a drawing tool; Alt+D is taken and does nothing.
    bool ShortcutKeyDown(int key, Qt::KeyboardModifiers modifiers);
    TcdStateToolsPanel* StatePanel = nullptr;
    TcdSimpleDrawToolsPanel* DrawPanel = nullptr;
    TcdMainPropToolsPanel* MainPropPanel = nullptr;
    TcdTextPropToolsPanel* TextPropPanel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TcdEditManagerConnect* Connect;
    QWidget* m_keySource = nullptr;
};

} // namespace cad
