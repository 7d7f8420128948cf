#pragma once
// What the plan editor and its zone and configuration editors do with a plan's drawing:
// the throw-away copies handed to viewers and editors, the file history of a plan, the
// layer states of a drawing and of a stored configuration, and a configuration's picture.
#include "cad/editor/PlanRecords.h"

#include <QByteArray>
#include <QPicture>
#include <QString>
#include <functional>
#include <vector>

namespace db { class Query; }

namespace cad {

class DxfDrawing;

// The plain name a stored file name stands for: no folder of either kind ("..\a\b.dxf" is
// "b.dxf"); "plan.dxf" when nothing of a name is left.
QString PlainDrawingName(const QString& storedName);

// Writes the drawing under its stored name (PlainDrawingName) into a new folder of its own
// in the program's private temporary folder (platform::WritePrivateCopy), which is emptied
// when the session ends; the file's path. Raises a VedError when it cannot write.
QString WriteTemporaryDrawing(const QByteArray& bytes, const QString& storedName);
// Removes a copy WriteTemporaryDrawing made, once nothing uses it any more.
void RemoveTemporaryDrawing(const QString& path);

// The records of a configuration's CC_LAYERS; a blob whose length is not a whole number of
// records is refused with a VedError naming the configuration, and nothing is read of it.
std::vector<TLayerState> ReadConfigLayers(const QByteArray& blob, const QString& configName);

// The layer states of a drawing file (DXF) in its layer order.
std::vector<TLayerState> DrawingLayerStates(const QString& drawingFile);
// The layer states of a drawing in memory (the plan window's, with what it drew).
std::vector<TLayerState> LayerStatesOf(const DxfDrawing& d);

// The plan of the drawing file drawn with the layer states (an empty list: as the drawing
// has them) into a square picture of size pixels; an empty picture when there is nothing
// to draw (no file, a file that is no drawing).
// items: the plan's islands and stands drawn on it first (none: the drawing alone), with the
// plan's text styles (fonts) and its free elements (elements) as the configuration window shows them.
QPicture RenderCadConfigImage(const QString& drawingFile, const std::vector<TLayerState>& layers, int size,
                              const std::vector<TStandItem>* items = nullptr,
                              const std::vector<TStyleFont>* fonts = nullptr,
                              const std::vector<TElementItem>* elements = nullptr);

// Stores a copy of the plan's drawing among the plan's files (TBL_FILES under "CAD_LAYOUT"
// and the plan key), inside the running write transaction, through the write query.
void AttachCadLayoutFile(db::Query& writeQuery, int layoutKey, const QString& fileName, const QByteArray& bytes,
                         const QString& userName);

// The last print and export choices of a plan (the profile's section "CAD значення", keys
// "L<plan>-<name>"); a plan never saved gets the defaults: export PDF, A4, colour, zone -2,
// configuration -1, "Model"; print A4, black and white.
void LoadCadOutputSettings(int layoutId, TCadDrawSettings& settings);
void SaveCadOutputSettings(int layoutId, const TCadDrawSettings& settings);

// Writes the plan's free elements of state 1 (insert, under the computer's name), 2
// (update) and 3 (delete) in one write transaction; false, with everything rolled back and
// the database's message shown, on the first failure. The records keep their states.
bool SaveCadElements(int layoutId, std::vector<TElementItem>& elements);

// The file dialogs of the plan editor; tests answer them. title, filter in the
// "caption (*.ext)" form, the proposed file name (or folder; one the computer lacks gives
// way to the user's files folder); the chosen path or empty.
using LayoutFileChooser = std::function<QString(const QString& title, const QString& filter,
                                                const QString& proposed, bool forSaving)>;
void SetLayoutFileChooser(LayoutFileChooser chooser);
QString ChooseLayoutFile(const QString& title, const QString& filter, const QString& proposed, bool forSaving);

// Opens a throw-away copy ("Огляд") in the desktop's program for its type. When none
// takes it the user is told why, with the file's name; false then.
bool OpenDrawingWithDesktop(const QString& file);

} // namespace cad
