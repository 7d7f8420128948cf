#pragma once
// What the plan window draws into its drawing from the caller's records: the text styles,
// the layers of an item's format, the zones, islands and stands as blocks with their
// instances, the grid of the stand contour, the free elements and the external drawings.
#include "cad/editor/PlanRecords.h"

#include <QStringList>
#include <vector>

namespace cad {

class DxfDrawing;

// The four styles of the window, then the caller's, in order.
void AddPlanTextStyles(DxfDrawing& d, const std::vector<TStyleFont>* fonts);
// The layers L_stand, L_type, L_text and, frozen, L_<tag> for each attribute tag.
void MakeFormatLayers(DxfDrawing& d, const TCadFormat& format, const QStringList& tags);
// The tags of attribute lines "tag=value".
QStringList AttributeTags(const QString& attributes);
// A block name "$" and 8 hexadecimal digits that no block of the drawing has.
QString UniqueBlockName(const DxfDrawing& d);
// An item of kind 1 to 3 as a block with its instance (kept in Insert) and the invisible
// contour line; atOrigin places it at (0, 0, 0). An item without vertices is not drawn;
// false when its vertices hold no point (the preparation stops there).
bool DrawPlanItem(DxfDrawing& d, TStandItem& item, bool atOrigin);
// The grid of the stand contour over the last island's bounds.
void DrawPlanGrid(DxfDrawing& d, const std::vector<TStandItem>* items, double gridStep, int gridMinor);
// A free element as its entity (kept in Entity, state 0); false for a code that is not drawn.
bool DrawPlanElement(DxfDrawing& d, TElementItem& element);
// An external drawing as a block of its model space under the plan, moved, scaled (and
// scaled from its units into the plan's), turned and, when faded, darkened; a drawing that
// cannot be read is skipped. adoptUnits: the plan, a drawing of none of its own, takes the
// external drawing's units first.
void AddPlanXRef(DxfDrawing& d, const TXRefItem& xref, bool adoptUnits = false);
// The circle round the current item of an export page.
void DrawCurrentItemCircle(DxfDrawing& d, const TStandItem& item);

} // namespace cad
