#pragma once
// The CAD tables of one hall plan read into the plan window's records, and the window
// opened on them: the plan's text styles, zones, free elements, layer configurations,
// islands and stands (with their templates' formats, texts, hatches and attributes), the
// plan as an external drawing under an island, and the plan looked at or an island chosen.
#include "cad/editor/PlanRecords.h"

#include <QList>
#include <QString>
#include <vector>

namespace db { class Query; }

namespace cad {

void LoadCadFonts(int periodId, std::vector<TStyleFont>& fonts);
// "*Екран" (-3) and "*Вибрати" (-4), then the plan's zones and those of no plan.
void LoadCadZones(int layoutId, std::vector<TZoneItem>& zones);
void LoadCadElements(int layoutId, std::vector<TElementItem>& elements);
// The text styles of a stored plan's period and the plan's free elements.
void LoadCadPlanStylesAndElements(int layoutId, std::vector<TStyleFont>& fonts, std::vector<TElementItem>& elements);
// The plan's configurations and those of no plan; a blob that is no whole number of layer
// records is refused by name.
void LoadCadConfigProfiles(int layoutId, std::vector<TLayerConfigProfile>& profiles);
// The stands of a plan, of an island or one stand (the first key above 0 decides), one item
// a stand with its template's attribute lines.
void LoadCadStandItems(int layoutId, int islandId, int standId, std::vector<TStandItem>& items);
void LoadCadIslandItems(int layoutId, int islandId, std::vector<TStandItem>& items);
// The zones of the plan (or the one zone) as items of kind 1.
void LoadCadZoneItems(int layoutId, int zoneId, std::vector<TStandItem>& items);
void AddStandContourItem(const QString& vertices, const QString& position, std::vector<TStandItem>& items);
void AddIslandContourItem(const QString& vertices, const QString& position, std::vector<TStandItem>& items);
// The plan's drawing placed so that the island's origin lies at the drawing's origin.
void AddIslandLayoutXRef(int layoutId, int islandId, bool faded, std::vector<TXRefItem>& xrefs);
// The index of the first item of the id whose kind is one of kinds; -1 when none.
int FindCadItemIndex(const std::vector<TStandItem>& items, int id, const QList<int>& kinds);
// The stand's lines "label=value" of the current row; empty for a row that is no stand's.
QString BuildStandDescription(const db::Query& row);

// Mode 10 (a zone) and mode 3 (a layer configuration) on the drawing the plan editor holds,
// with the plan's islands and zones (mode 10) or islands and stands (mode 3) drawn on it
// when the plan is stored (layoutId above 0); true when the user confirmed.
bool ShowCadZonePreview(int layoutId, const QString& drawingFile, QString& zoneText);
bool ShowCadConfigPreview(int layoutId, const QString& drawingFile, std::vector<TLayerState>& layers);

// The colour dialog preset with color (red in the lowest byte); on confirmation color takes
// the chosen colour and the result is true.
bool PickColor(int& color);

// Mode 5 over the plan's islands: true with the chosen island's key; a plan without islands
// is told "Для даного плану островів немає!" and opens nothing.
bool ShowCadIslandPlan(int layoutId, int periodId, int& islandId);
// Mode 1 ("Огляд плану") over the plan's islands and stands, zoomed to the stand of standId
// (the whole drawing when below 1); on OK the free elements are written.
bool ShowCadStandPlan(int layoutId, int periodId, int standId);
// Mode 8 over the plan's islands with the edited island's contour (vertices at position;
// none when empty) as the last item: on OK, result holds the contour moved to the origin,
// its area and its lower left corner, and the plan's free elements are written at once.
// Mode 7 on the island (the plan as a faded external drawing, the island at the origin) with
// the island's stands and the edited stand's contour last: its own vertices, or a copy of
// the island's contour when it has none. On OK result holds the contour and its area.
bool EditCadStandContour(int layoutId, int periodId, int islandId, const QString& vertices, TResultItem& result);
bool EditCadIslandContour(int layoutId, int periodId, const QString& vertices, const QString& position,
                          TResultItem& result);

} // namespace cad
