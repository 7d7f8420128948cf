#pragma once
// "Ведарій CAD": the CAD interface over the program's own drawing model. Drawings are read,
// changed and written in-process, always as DXF; the window the user works in while an
// operation waits on him is installed by the layer that draws (SetCadWindowFactory).
#include "platform/cad/Cad.h"

#include <QList>
#include <QSizeF>

#include <functional>
#include <memory>

namespace cad {

class DxfDrawing;

// A layout as it goes on paper: its block record and the page in millimetres as it lies
// (the layout's plot rotation applied).
struct LayoutSheet {
    QString name;
    QByteArray blockRecord;
    QSizeF pageMm;
};
// Plots a sheet into a file of the kind its extension names; raises VedError with the
// reason. Prints sheets, one a page, on a printer (empty: the default one). The plan
// editor's renderer installs both at start-up.
using SheetPlotter = std::function<void(const DxfDrawing&, const LayoutSheet&, const QString& file)>;
using SheetPrinter = std::function<void(const DxfDrawing&, const QList<LayoutSheet>&, const QString& printer,
                                        const QString& documentName)>;
void SetSheetPlotters(SheetPlotter plotter, SheetPrinter printer);

// The modal message box of errors when ShowErrors is set; the one message dialog service
// of the program installs itself here.
void SetCadErrorDialog(std::function<void(const QString&)> dialog);

class TACad_Vedarii;

// The driver's window over its open drawing: shown and hidden by SetVisible, asked for a
// point by a picking insertion, zoomed by ZoomToBlock.
class CadDriverWindow {
public:
    virtual ~CadDriverWindow() = default;
    virtual void SetShown(bool shown) = 0;
    // The drawing was opened, closed or changed by an operation.
    virtual void DrawingChanged() = 0;
    // The user picks a point with a rubber band from the base point; false when he cancelled.
    virtual bool PickPoint(const QString& prompt, double baseX, double baseY, double& x, double& y) = 0;
    // The view centred on a point, height drawing units high.
    virtual void ZoomTo(double x, double y, double height) = 0;
};
using CadWindowFactory = std::function<std::unique_ptr<CadDriverWindow>(TACad_Vedarii&)>;
void SetCadWindowFactory(CadWindowFactory factory);

// The standard line weight (hundredths of a millimetre) a given one is raised to; 255 is
// -1 (by layer), 212 to 254 the heaviest, 211.
int LineWeightCode(unsigned char weight);

class TACad_Vedarii : public TACad {
public:
    TACad_Vedarii();
    ~TACad_Vedarii() override;

    // The drawing that is open; null when none (the stand editor and the plan windows
    // work on it directly).
    DxfDrawing* Drawing() const { return m_drawing.get(); }

    void SetVisible(bool Value) override;
    int GetWindowHeight() override { return m_height; }
    int GetWindowWidth() override { return m_width; }
    void SetWindowHeight(int Value) override { m_height = Value; }
    void SetWindowWidth(int Value) override { m_width = Value; }
    bool NewDrawing(const QString& FileName) override;
    bool OpenDrawing(const QString& FileName) override;
    bool SaveDrawing(const QString& FileName) override;
    bool CloseDrawing(bool SaveChanges, const QString& FileName) override;
    bool PrintLayouts(const QString& FileName, const QStringList& Layouts, const QString& PrinterName,
                      bool CloseAfter) override;
    bool PlotLayoutsToFile(const QString& FileName, const QString& LayoutName, const QString& PlotFileName,
                           const QString& DeviceName, bool CloseAfter, bool& IsUpright) override;
    void InsertBlockAtPoint(bool Pick, double X, double Y, double Z, double XScale, double YScale, double ZScale,
                            double Rotation, const QStringList& Tags, const QStringList& Values, const QString& Layer,
                            const QString& BlockName, QString& Handle) override;
    bool HandleExists(const QString& Handle) override;
    bool EraseBlockReference(const QString& Handle) override;
    bool ReadModelBlocks(const QString& BlockName, QStringList& List) override;
    void ReadAttributeValue(const QString& Handle, const QString& Tag, QString& Value) override;
    bool ReadAttributeValues(const QString& Handle, QStringList& Lines) override;
    bool SetAttributeValues(const QString& Handle, const QStringList& Tags, const QStringList& Values) override;
    bool ZoomToBlock(const QString& Handle) override;
    void GetBlockInsertionPoint(const QString& Handle, std::array<double, 3>& Point) override;
    double GetBlockRotation(const QString& Handle) override;
    bool HatchBlockReference(const QString& Handle, const QString& Layer, int PatternType, const QString& PatternName,
                             double Scale, double Space, double Angle) override;
    void AddCircleToBlock(const QString& Handle, const QString& Layer, double Margin, unsigned char LineWeight,
                          QString& CircleHandle) override;
    bool CreateBlock(const QString& Name, const QList<double>& Coords, const QStringList& Tags,
                     const QStringList& Prompts, const QStringList& Values) override;
    void ReadBlockTable(QStringList& List) override;
    bool DeleteBlock(const QString& Name, bool WithInstances) override;
    bool BlockExists(const QString& Name) override;
    bool CreateHatch(const QString& BlockName, const QString& Layer, int PatternType, const QString& PatternName,
                     double Scale, double Space, double Angle, bool TextIslands, bool AttributeIslands) override;
    bool UpdateHatch(const QString& BlockName, const QString& Layer, int PatternType, const QString& PatternName,
                     double Scale, double Space, double Angle) override;
    bool DeleteHatchFromBlock(const QString& BlockName) override;
    void FindBlockInstance(const QString& Name, QString& Handle) override;
    bool ReadBlockAttributeDefs(const QString& BlockName, data::MemDataSet* DataSet,
                                const QStringList& FieldNames) override;
    bool WriteBlockAttributeDefs(const QString& BlockName, const QString& Handle, data::MemDataSet* DataSet,
                                 const QStringList& FieldNames) override;
    bool CreateMTextInBlock(const QString& BlockName, const QString& Text, const QString& Layer,
                            const QString& StyleName, double LineSpacing) override;
    bool SetMTextInBlock(const QString& BlockName, const QString& Text, const QString& Layer, const QString& StyleName,
                         double LineSpacing) override;
    bool FindMTextInBlock(const QString& BlockName) override;
    bool EraseMTextInBlock(const QString& BlockName) override;
    bool CreatePolylineInBlock(const QString& BlockName, const QList<double>& Coords, bool Light, bool Closed,
                               const QString& Layer, double& Area, QString& Handle) override;
    void ReadLayers(QStringList& List) override;
    bool CreateLayer(const QString& Name) override;
    bool ActivateLayer(const QString& Name, bool CreateIfMissing) override;
    bool FindLayer(const QString& Name) override;
    bool SetLayerDisplay(const QString& Name) override;
    bool LockLayer(const QString& Name) override;
    bool UnlockLayer(const QString& Name) override;
    bool IsLayerLocked(const QString& Name) override;
    bool DeleteLayer(const QString& Name, bool WithEntities) override;
    bool EraseLayerEntities(const QString& Name) override;
    bool ReadModelAttributeDefs(data::MemDataSet* DataSet, const QStringList& FieldNames) override;
    bool WriteModelAttributeDefs(data::MemDataSet* DataSet, const QStringList& FieldNames) override;
    void ReadLayouts(QStringList& Names) override;
    bool ActivateLayout(const QString& Name) override;
    bool CreatePolyline(const QList<double>& Coords, bool Light, bool Closed, const QString& Layer, double& Area,
                        QString& Handle) override;
    bool CreateMText(const QString& PolylineHandle, const QString& Text, const QString& Layer, const QString& StyleName,
                     double LineSpacing) override;
    void CreateCircleAtPoint(const QList<double>& Point, double Radius, const QString& Layer, unsigned char LineWeight,
                             QString& Handle) override;
    void CreateCircle(const std::array<double, 3>& Centre, const QString& Layer, double Radius,
                      unsigned char LineWeight, QString& Handle) override;
    bool ReadViewports(const QString& LayoutName, QStringList& Handles) override;
    bool FindLayout(const QString& Name) override;
    bool ShowViewportOnSheet(const QString& LayoutName, const QString& Handle, double ViewHeight) override;
    bool ActivateSheetViewport(const QString& LayoutName) override;
    bool ReadTables(QStringList& Lines, const QString& Separator, const QString& Prefix) override;
    bool ReplaceText(const QString& FromText, const QString& ToText, bool InModelSpace, bool InLayouts) override;
    bool SetTitleVariable(const QString& Value) override;
    QString GetTitleVariable() override;
    QString TitleFieldCode() override;
    bool ZoomExtents() override;

    // The layout made current by ActivateLayout ("Model" after opening).
    const QString& ActiveLayout() const { return m_activeLayout; }

    // The window (null until SetVisible(true) made one).
    CadDriverWindow* Window() const { return m_window.get(); }
    // The block reference the user may move and turn in the window: the one inserted or
    // zoomed to last (empty: none).
    const QString& FocusInstance() const { return m_focus; }
    void SetFocusInstance(const QString& Handle) { m_focus = Handle; }
    // The block reference moved to a point and turned (radians), its attributes with it.
    bool MoveBlockReference(const QString& Handle, double X, double Y);
    bool TurnBlockReference(const QString& Handle, double Rotation);
    // An entity of the model space erased (a polyline drawn by hand).
    bool EraseEntity(const QString& Handle);
    // A vertex (counted from 0) of a light polyline of the model space moved to a point.
    bool MovePolylineVertex(const QString& Handle, int Vertex, double X, double Y);

private:
    std::unique_ptr<DxfDrawing> m_drawing;
    std::unique_ptr<CadDriverWindow> m_window;
    QString m_focus;
    QString m_path; // the file the open drawing was read from or last written to
    QString m_activeLayout;
    int m_width = 1024;
    int m_height = 768;

    void ReportError(const QString& text);
    void RememberLastFileName(const QString& name);
    void DropDrawing();
    void Changed();
    LayoutSheet SheetOf(int layout) const;
    void ReplaceTextInSpace(const QString& FromText, const QString& ToText, const QByteArray& blockRecord);

    // Stands on the drawing (CadDriverStands.cpp): records by index, block records by handle.
    int LayerRecord(const QString& Name) const;
    bool SetLayerLock(const QString& Name, bool Locked);
    void EraseLayerObjects(const QString& Name);
    int BlockRefByHandle(const QString& Handle) const;
    QByteArray BlockByName(const QString& Name);
    bool BlockCentre(int Instance, std::array<double, 3>& Centre, double& Size);
    QByteArray CreateBlockDefinition(const QString& Name);
    void SetBlockHasAttributes(const QByteArray& BlockRecord);
    QString ImportBlockFile(const QString& Path);
    bool WriteAttributeValues(int Instance, const QStringList& Tags, const QStringList& Values);
    bool ReadAttributeDefs(const QString& BlockName, data::MemDataSet* DataSet, const QStringList& FieldNames);
    bool WriteAttributeDefs(const QString& BlockName, data::MemDataSet* DataSet, const QStringList& FieldNames);
    bool ActivateTextStyle(const QString& Name, bool MakeCurrent);
    bool AddPolylineTo(const QByteArray& Container, const QList<double>& Coords, bool Light, bool Closed,
                       const QString& Layer, double& Area, QString& Handle);
    bool AddMText(const QByteArray& Container, double X, double Y, double Width, const QString& Text,
                  const QString& StyleName, double LineSpacing);
    int FirstMTextOf(const QString& BlockName);
    int SheetViewport(const QString& LayoutName);
};

} // namespace cad
