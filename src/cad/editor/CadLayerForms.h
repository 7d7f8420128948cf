#pragma once
// "Шари": every layer of the plan's drawing with its switches (on, frozen, locked, printed),
// colour, line weight and line type, each click changing the drawing at once; "Відмінити"
// puts every layer back. "Товщина лінії" and "Тип лінії" pick a weight and a line type.
#include <QDialog>

#include <functional>
#include <memory>

class QTableWidget;
class QPushButton;

namespace cad {

class DxfDrawing;

class TCadDrawLayerForm : public QDialog {
    Q_OBJECT
public:
    // repaint: what redraws the drawing after a change.
    TCadDrawLayerForm(DxfDrawing& drawing, std::function<void()> repaint, QWidget* parent = nullptr);

    // The columns of the list.
    enum Column { colName, colOn, colFrozen, colLocked, colPrinted, colColor, colWeight, colType };
    // A click on a cell: the column's change on the row's layer.
    void ClickCell(int row, int column);
    int RowOfLayer(const QString& name) const;

    QTableWidget* lvLayers = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

    void done(int result) override;

private:
    void ShowRow(int row);
    DxfDrawing& m_drawing;
    std::function<void()> m_repaint;
    struct Kept; // the layer records as they were when the dialog opened
    std::shared_ptr<Kept> m_kept;
    bool m_lineTypesLoaded = false;
};

// Shows the layer dialog over the drawing; true when closed with "Записати". False at once
// without a drawing.
bool ShowLayerDialog(DxfDrawing* drawing, const std::function<void()>& repaint, QWidget* parent = nullptr);
// The weight picker: true and the chosen weight when confirmed with a row chosen.
bool PickLineWeight(double& weight, QWidget* parent = nullptr);
// The line type picker over the drawing's line types: true and the chosen name (empty: the
// standard) when confirmed with a row chosen.
bool PickLineType(DxfDrawing& drawing, QString& name, QWidget* parent = nullptr);

} // namespace cad
