#pragma once
// The CAD application as the program drives it: open a drawing, plot a layout of it to a
// file, read the texts of its tables, close it. Only the operations the framework's
// drawing conversion needs are here; the drawing model and its drivers come with the plan
// editor. A driver registers under an engine name ("Програми: Cad - версія").
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TACad {
public:
    virtual ~TACad() = default;
    virtual void OpenDrawing(const QString& fileName) = 0;
    virtual void CloseDrawing() = 0;
    // Plots the layout with the plot configuration into outFile; drawingFile empty: the
    // drawing that is open. portrait tells how the plotted page stands. False when nothing
    // was plotted.
    virtual bool PlotLayoutsToFile(const QString& drawingFile, const QString& layout, const QString& plotConfig,
                                   const QString& outFile, bool* portrait) = 0;
    // Appends the texts of the drawing's tables, one row a line, cells joined by separator.
    virtual void ReadTables(const QString& drawingFile, QStringList& lines, const QString& separator) = 0;
};

class TCad {
public:
    using Factory = std::function<std::unique_ptr<TACad>()>;
    // The driver of the engine; null when none is registered for it.
    static std::unique_ptr<TACad> Create(const QString& engine);
    static void RegisterDriver(const QString& engine, Factory factory);
    static void UnregisterDriver(const QString& engine);
    // The engines a driver is registered for, by name; empty while none is.
    static void ListInstalledEngines(QStringList& list);
};
