#pragma once
// "Стенди": the program's own plan window. It shows a hall plan's drawing in a navigator
// (fit, wheel zoom, pan) and serves the modes the plan editor needs: viewing the plan,
// setting a layer configuration and choosing a zone rectangle. It never touches the
// database: the caller prepares it, runs it modally and reads the result.
#include "cad/editor/PlanRecords.h"

#include <QDialog>
#include <memory>
#include <vector>

class QAction;
class QGraphicsView;
class QLabel;

namespace cad {

class DxfDrawing;

class TCadDrawForm : public QDialog {
    Q_OBJECT
public:
    explicit TCadDrawForm(QWidget* parent = nullptr);
    ~TCadDrawForm() override;

    // Prepares the window: the mode (its caption and background), the grid (taken only when
    // above 0), the drawing file (DXF), the result whose Text (mode 10) is the rectangle to
    // show, and the layer states of mode 3. A drawing that cannot be read raises its message.
    void PreparePlanWindow(int mode, int gridMinor, double gridStep, const QString& fileName, TResultItem* result);

    int Mode() const { return m_mode; }
    double GridStep() const { return m_gridStep; }
    int GridMinor() const { return m_gridMinor; }
    QGraphicsView* Navigator() const;
    const DxfDrawing* CurrentImage() const { return m_drawing.get(); }
    // The navigator's selected rectangle of mode 10, in navigator pixels (empty: none).
    QRect SelectedRect() const { return m_selected; }
    void SetSelectedRect(const QRect& rect);
    // Fits the whole drawing into the navigator.
    void FitToWindow();

    // The caption of a mode ("Огляд плану" …); empty for an unknown one.
    static QString ModeCaption(int mode);

    QAction *SaveAction = nullptr, *CancelAction = nullptr, *PrintStandAction = nullptr, *ExportStandAction = nullptr,
            *ConfigProfileAction = nullptr, *ZoneAction = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Save();
    void UpdateActions();
    // The whole drawing in sight and the zone of the result marked, at the view's real size.
    void FitAndMark();
    struct Private;
    std::unique_ptr<Private> d;
    int m_mode = 1;
    double m_gridStep = 1000;
    int m_gridMinor = 1;
    QString m_fileName;
    std::unique_ptr<DxfDrawing> m_drawing;
    TResultItem* m_result = nullptr;
    QRect m_selected;
    QLabel* m_status = nullptr;
};

// Mode 10 on the plan's drawing: true when the user confirmed; zoneText then holds the
// chosen rectangle as five-vertex text.
bool ShowCadZonePreview(const QString& drawingFile, QString& zoneText);
// Mode 3 on the plan's drawing with the stored layer states (none: the drawing's own);
// true when the user confirmed; layers then holds the states shown, one per layer of the
// drawing in its layer order.
bool ShowCadConfigPreview(const QString& drawingFile, std::vector<TLayerState>& layers);
// Mode 1 ("Огляд плану") on a drawing file; grid of the plan.
void ShowCadPlanView(const QString& drawingFile, int gridMinor, double gridStep, const QString& title = QString());

} // namespace cad
