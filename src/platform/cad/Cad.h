#pragma once
// The CAD application as the program drives it: one abstract interface, TACad, with the 68
// operations every caller uses (drawings, plotting, blocks, attributes, hatches, texts,
// layers, layouts), and TCad, which chooses the driver by the engine name of the setting
// "Програми: Cad - версія". The one driver is the program's own, "Ведарій CAD": it works
// in-process on the drawing model (platform/cad/DxfDrawing.h) and saves DXF.
//
// Errors follow one convention: an operation that fails reports its text through OnError
// (and a message box when ShowErrors is set) and answers its failure value: false, 0, an
// empty or unchanged output.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace data {
class MemDataSet;
}

class TACad {
public:
    virtual ~TACad() = default;

    // Published properties.
    bool Visible() const { return m_visible; }
    double ZoomHeight = 20000.0;
    const QString& FileNameLoaded() const { return m_fileNameLoaded; }
    const QString& FileNameLast() const { return m_fileNameLast; }
    int WindowWidth() { return GetWindowWidth(); }
    int WindowHeight() { return GetWindowHeight(); }
    bool ShowErrors = false;
    std::function<void(const QString&)> OnError;

    // Window and drawings.
    virtual void SetVisible(bool Value) = 0;
    virtual int GetWindowHeight() = 0;
    virtual int GetWindowWidth() = 0;
    virtual void SetWindowHeight(int Value) = 0;
    virtual void SetWindowWidth(int Value) = 0;
    virtual bool NewDrawing(const QString& FileName) = 0;
    virtual bool OpenDrawing(const QString& FileName) = 0;
    virtual bool SaveDrawing(const QString& FileName) = 0;
    virtual bool CloseDrawing(bool SaveChanges, const QString& FileName) = 0;
    // Printing and plotting.
    virtual bool PrintLayouts(const QString& FileName, const QStringList& Layouts, const QString& PrinterName,
                              bool CloseAfter) = 0;
    virtual bool PlotLayoutsToFile(const QString& FileName, const QString& LayoutName, const QString& PlotFileName,
                                   const QString& DeviceName, bool CloseAfter, bool& IsUpright) = 0;
    // Blocks and block instances.
    virtual void InsertBlockAtPoint(bool Pick, double X, double Y, double Z, double XScale, double YScale, double ZScale,
                                    double Rotation, const QStringList& Tags, const QStringList& Values,
                                    const QString& Layer, const QString& BlockName, QString& Handle) = 0;
    virtual bool HandleExists(const QString& Handle) = 0;
    virtual bool EraseBlockReference(const QString& Handle) = 0;
    virtual bool ReadModelBlocks(const QString& BlockName, QStringList& List) = 0;
    virtual void ReadAttributeValue(const QString& Handle, const QString& Tag, QString& Value) = 0;
    virtual bool ReadAttributeValues(const QString& Handle, QStringList& Lines) = 0;
    virtual bool SetAttributeValues(const QString& Handle, const QStringList& Tags, const QStringList& Values) = 0;
    virtual bool ZoomToBlock(const QString& Handle) = 0;
    virtual void GetBlockInsertionPoint(const QString& Handle, std::array<double, 3>& Point) = 0;
    virtual double GetBlockRotation(const QString& Handle) = 0;
    virtual bool HatchBlockReference(const QString& Handle, const QString& Layer, int PatternType,
                                     const QString& PatternName, double Scale, double Space, double Angle) = 0;
    virtual void AddCircleToBlock(const QString& Handle, const QString& Layer, double Margin, unsigned char LineWeight,
                                  QString& CircleHandle) = 0;
    virtual bool CreateBlock(const QString& Name, const QList<double>& Coords, const QStringList& Tags,
                             const QStringList& Prompts, const QStringList& Values) = 0;
    virtual void ReadBlockTable(QStringList& List) = 0;
    virtual bool DeleteBlock(const QString& Name, bool WithInstances) = 0;
    virtual bool BlockExists(const QString& Name) = 0;
    // Hatches.
    virtual bool CreateHatch(const QString& BlockName, const QString& Layer, int PatternType, const QString& PatternName,
                             double Scale, double Space, double Angle, bool TextIslands, bool AttributeIslands) = 0;
    virtual bool UpdateHatch(const QString& BlockName, const QString& Layer, int PatternType, const QString& PatternName,
                             double Scale, double Space, double Angle) = 0;
    virtual bool DeleteHatchFromBlock(const QString& BlockName) = 0;
    virtual void FindBlockInstance(const QString& Name, QString& Handle) = 0;
    // Attribute definitions: FieldNames are the 15 (reading) or 14 (writing) field names of
    // the dataset, in the order of the attribute definition's properties.
    virtual bool ReadBlockAttributeDefs(const QString& BlockName, data::MemDataSet* DataSet,
                                        const QStringList& FieldNames) = 0;
    virtual bool WriteBlockAttributeDefs(const QString& BlockName, const QString& Handle, data::MemDataSet* DataSet,
                                         const QStringList& FieldNames) = 0;
    // Multiline texts, polylines and circles.
    virtual bool CreateMTextInBlock(const QString& BlockName, const QString& Text, const QString& Layer,
                                    const QString& StyleName, double LineSpacing) = 0;
    virtual bool SetMTextInBlock(const QString& BlockName, const QString& Text, const QString& Layer,
                                 const QString& StyleName, double LineSpacing) = 0;
    virtual bool FindMTextInBlock(const QString& BlockName) = 0;
    virtual bool EraseMTextInBlock(const QString& BlockName) = 0;
    virtual bool CreatePolylineInBlock(const QString& BlockName, const QList<double>& Coords, bool Light, bool Closed,
                                       const QString& Layer, double& Area, QString& Handle) = 0;
    // Layers.
    virtual void ReadLayers(QStringList& List) = 0;
    virtual bool CreateLayer(const QString& Name) = 0;
    virtual bool ActivateLayer(const QString& Name, bool CreateIfMissing) = 0;
    virtual bool FindLayer(const QString& Name) = 0;
    virtual bool SetLayerDisplay(const QString& Name) = 0;
    virtual bool LockLayer(const QString& Name) = 0;
    virtual bool UnlockLayer(const QString& Name) = 0;
    virtual bool IsLayerLocked(const QString& Name) = 0;
    virtual bool DeleteLayer(const QString& Name, bool WithEntities) = 0;
    virtual bool EraseLayerEntities(const QString& Name) = 0;
    virtual bool ReadModelAttributeDefs(data::MemDataSet* DataSet, const QStringList& FieldNames) = 0;
    virtual bool WriteModelAttributeDefs(data::MemDataSet* DataSet, const QStringList& FieldNames) = 0;
    // Layouts, viewports, texts and the title.
    virtual void ReadLayouts(QStringList& Names) = 0;
    virtual bool ActivateLayout(const QString& Name) = 0;
    virtual bool CreatePolyline(const QList<double>& Coords, bool Light, bool Closed, const QString& Layer,
                                double& Area, QString& Handle) = 0;
    virtual bool CreateMText(const QString& PolylineHandle, const QString& Text, const QString& Layer,
                             const QString& StyleName, double LineSpacing) = 0;
    virtual void CreateCircleAtPoint(const QList<double>& Point, double Radius, const QString& Layer,
                                     unsigned char LineWeight, QString& Handle) = 0;
    virtual void CreateCircle(const std::array<double, 3>& Centre, const QString& Layer, double Radius,
                              unsigned char LineWeight, QString& Handle) = 0;
    virtual bool ReadViewports(const QString& LayoutName, QStringList& Handles) = 0;
    virtual bool FindLayout(const QString& Name) = 0;
    virtual bool ShowViewportOnSheet(const QString& LayoutName, const QString& Handle, double ViewHeight) = 0;
    virtual bool ActivateSheetViewport(const QString& LayoutName) = 0;
    virtual bool ReadTables(QStringList& Lines, const QString& Separator, const QString& Prefix) = 0;
    virtual bool ReplaceText(const QString& FromText, const QString& ToText, bool InModelSpace, bool InLayouts) = 0;
    virtual bool SetTitleVariable(const QString& Value) = 0;
    virtual QString GetTitleVariable() = 0;
    virtual QString TitleFieldCode() = 0;
    virtual bool ZoomExtents() = 0;

protected:
    bool m_visible = false;
    QString m_fileNameLoaded;
    QString m_fileNameLast;
};

class TCad {
public:
    using Factory = std::function<std::unique_ptr<TACad>()>;
    // The engine names: 0 and 1 are the names stored settings hold ("Autodesk Autocad
    // 2006", "ProgeCAD 2010"), 2 the program's own "Ведарій CAD"; all three give its driver.
    static constexpr unsigned char kOwnEngine = 2;

    // The driver of the engine named exactly; null for any other name.
    static std::unique_ptr<TACad> Create(const QString& EngineName);
    static void ListInstalledEngines(QStringList& Names);
    static bool IsEngineInstalled(unsigned char Index);
    // 255 for a name of no engine.
    static unsigned char EngineIndex(const QString& Name);
    static QString EngineName(unsigned char Index);
    static QString EngineProgId(unsigned char Index);

    // Another driver under an engine name, looked up before the built-in ones (tests).
    static void RegisterDriver(const QString& engine, Factory factory);
    static void UnregisterDriver(const QString& engine);
};
