#pragma once
// "Стенди": the program's own plan window. It shows a hall plan's drawing in a navigator
// (fit, wheel zoom, pan) and serves the modes the plan editor needs: viewing the plan,
// setting a layer configuration and choosing a zone rectangle. It never touches the
// database: the caller prepares it, runs it modally and reads the result.
#include "cad/editor/PlanRecords.h"

#include <QDialog>
#include <QList>
#include <QPointF>
#include <array>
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
    // The whole preparation: the caller's records are drawn on the plan (text styles, the
    // grid of mode 7, external drawings, zones, islands and stands as blocks, the contour of
    // an item of kind 4 or 5, free elements) and kept until the window is gone; any list may
    // be null. currentIndex names the item the view is zoomed to (-1: the whole drawing).
    void PreparePlanWindow(int mode, int gridMinor, double gridStep, std::vector<TStandItem>* items, int currentIndex,
                           const QString& fileName, std::vector<TXRefItem>* xrefs, std::vector<TStyleFont>* fonts,
                           std::vector<TZoneItem>* zones, std::vector<TLayerConfigProfile>* profiles, int profileId,
                           std::vector<TElementItem>* elements, TCadDrawSettings* settings, TResultItem* result);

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

    // --- contours (modes 7 and 8) and the rectangle of mode 9 ---
    // A click at a drawing point: mode 7 snaps it to the grid, then modes 7 and 8 append it
    // to the contour (refused when it crosses the contour), mode 9 takes it as a corner.
    void ClickAt(const QPointF& drawingPoint);
    // The pointer moved to a drawing point: hover over stands, zones or islands (modes 1, 3,
    // 4, 5), the point of mode 6, grid snapping and the rubber line (7, 8), the rubber
    // rectangle (9); object snapping in modes 2, 6 and 8.
    void PointerAt(const QPointF& drawingPoint);
    // The Id of the item under the pointer (-1: none; 1 in mode 6 once a point was pointed at).
    int SelectedId() const { return m_selectedId; }
    // The pointer's drawing point after snapping.
    QPointF PointerPoint() const { return m_pointer; }
    // The information panel's lines "name=value" (empty while it is hidden).
    QStringList InfoLines() const;
    // A coordinate rounded to the nearest multiple of the snap step GridStep ÷ (GridMinor + 1)
    // (half a step rounds up); a step of no thousandths leaves it as it is.
    static double SnapToGrid(double value, double gridStep, int gridMinor);
    const QList<std::array<double, 3>>& Contour() const { return m_contour; }
    bool ContourClosed() const { return m_closed; }
    // The closed contour's area in square metres, whatever units the drawing is in.
    double ContourArea() const { return m_area; }
    // What the window tells in its message panel.
    QString StatusText() const;
    // Whether the closed contour shows its hatch ("Штриховка").
    bool ContourHatched() const;

    // --- output: export, print and the preview of a page ---
    // The zones and layer profiles the export dialog offers ("*Екран" and "*Вибрати" until
    // the caller gives its own) and the window's export and print items.
    void SetOutputLists(std::vector<TZoneItem> zones, std::vector<TLayerConfigProfile> profiles);
    TCadDrawSettings& OutputSettings();
    // Carries out one job: the preview in the window (until a click on its bar or Esc), a
    // print or a file; false when it failed, the reason told. The drawing is left as it was.
    bool RunExport(TExportItem& item);
    static QString MakeUniqueFileName(const QString& fileName, int position);
    bool InPreview() const;
    // Layer profiles: the profile's layers given to the drawing (false without a list); the
    // id shown on the profile button (-2 none, -3 changed in "Шари").
    bool ApplyLayerProfile(int id, const std::vector<TLayerState>* layers);
    int ProfileId() const;
    // The zone of the id shown shaded on the plan ("Зона: " and its caption); 0 clears it.
    void ShowZone(int id);
    QAction *EditConfigProfileAction = nullptr, *DefaultConfigProfileAction = nullptr;

    QAction *NewStandAction = nullptr, *UndoStandAction = nullptr, *FinishStandAction = nullptr,
            *HatchStandAction = nullptr,
            *MoveLeftStandAction = nullptr, *MoveRightStandAction = nullptr, *MoveUpStandAction = nullptr,
            *MoveDownStandAction = nullptr;
    QAction *SaveAction = nullptr, *CancelAction = nullptr, *PrintStandAction = nullptr, *ExportStandAction = nullptr,
            *ConfigProfileAction = nullptr, *ZoneAction = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ExportOrPrint(bool print);
    void ShowProfile();
    // The tool panel: 110 pixels, wider when a profile's or a zone's caption needs it.
    void FitToolPanel();
    void RepaintDrawing();
    void FillProfileMenu();
    void FillZoneMenu();
    void Save();
    void Cancel();
    // Whether the window may close without keeping what it holds: nothing would be lost,
    // or the user agreed to lose it.
    bool MayDiscard();
    void Hover(const QPointF& point);
    void ShowInfo(int id);
    void UpdateActions();
    // Whether a new point may follow the contour ("Перетин контуру!" when not).
    bool PointAccepted(const std::array<double, 3>& p) const;
    void RebuildContour();
    void NewContour();
    void UndoPoint();
    void FinishContour();
    void MoveContour(double dx, double dy);
    void HatchContour();
    void RemoveContourHatch();
    void SetStatus(const QString& text);
    // The whole drawing in sight and the zone of the result marked, at the view's real size.
    void FitAndMark();
    // The item the window was prepared on (the stand or island of a page); none when none.
    const TStandItem* CurrentItem() const;
    // The steps that run after every preparation, also a failed one.
    void FinishPreparation(const QColor& background);
    // The grid step (millimetres) in the drawing's units.
    double GridUnits() const { return m_gridStep / m_mmPerUnit; }
    struct Private;
    std::unique_ptr<Private> d;
    int m_mode = 1;
    double m_gridStep = 1000; // millimetres, as a plan keeps it
    int m_gridMinor = 1;
    // The length of a unit of the drawing in millimetres ($INSUNITS).
    double m_mmPerUnit = 1;
    QString m_fileName;
    std::unique_ptr<DxfDrawing> m_drawing;
    TResultItem* m_result = nullptr;
    QRect m_selected;
    QLabel* m_status = nullptr;
    QList<std::array<double, 3>> m_contour;
    bool m_closed = false;
    double m_area = 0;
    QList<QPointF> m_corners;
    int m_selectedId = -1;
    QPointF m_pointer;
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
