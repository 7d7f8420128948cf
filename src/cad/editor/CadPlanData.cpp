/*
 * Reads a hall plan's drawing and records from the database and runs the plan window on them as a
 * modal dialog. The Load and Add functions append to vectors the caller owns and do not clear
 * them, so one item list can be put together from islands, stands, zones and a contour under edit.
 * The Show and Edit functions build a PlanSession, which gathers the drawing and the lists, then
 * add their items, prepare the window and run it. Items go in before the window is prepared,
 * because the current one is named by its index. Answers are copied to the caller's arguments
 * after the dialog is accepted.
 */
#include "cad/editor/CadPlanData.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace cad {

namespace {

// One statement serves three selections: a single zone by its key, the zones of a plan, and the
// zones stored under layout -1, which join in when the filter parameter is -1. A parameter left
// null makes its comparison fail and so switches its part off.
const char kPlanZoneSql[] =
    "SELECT * FROM CAD_ZONE WHERE (CZ_KEY_ID=:CZ_KEY_ID) or ( CZ_LAYOUT_ID=:CZ_LAYOUT_ID) or ((CZ_LAYOUT_ID=-1) and "
    "(:FILTER_FCZ_LAYOUT_ID = -1))  ORDER BY CZ_SNAME COLLATE WIN1251_UA, CZ_KEY_ID DESC ";

// The join to CAD_ATT repeats a stand once for each attribute of its template, and the ordering
// keeps those rows together for readGroupedItems. A selection by plan or island takes active
// stands that are not deleted, while a selection by key skips both tests. The inner joins drop a
// stand that has no MY_FIRM or PERIOD row.
const char kStandItemSql[] =
    "SELECT CS.*, CT.*, CATT.*, CL.*, CH.*, CI.*, F.*, MF.*, PD.*, PK.*, U.U_SNAME, TP1.TP_SNAME AS CS_TYPETP_SNAME, "
    "TP2.TP_SNAME AS CS_STATETP_SNAME, TP3.TP_SNAME AS CI_TYPETP_SNAME, TP4.TP_SNAME AS CI_STATETP_SNAME, "
    "CFM.CF_SNAME AS CT_FONTSTYLEMTEXT, CFA.CF_SNAME AS CT_FONTSTYLEATT FROM CAD_STAND CS  LEFT JOIN FIRM_VIEW F ON "
    "(F.F_KEY_ID=CS.CS_F_ID)  INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=CS.CS_MF_ID)  INNER JOIN PERIOD PD ON "
    "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON (U.U_KEY_ID=CS.CS_MASTER_USER)  LEFT JOIN CAD_LAYOUT CL ON "
    "(CL.CL_KEY_ID=CS.CS_LAYOUT_ID)  LEFT JOIN CAD_TEMPLATE CT ON (CT.CT_KEY_ID=CS.CS_TEMPLATE_ID)  LEFT JOIN CAD_ATT "
    "CATT ON (CT.CT_KEY_ID=CATT.CA_TEMPLATE_ID)  LEFT JOIN CAD_FONT CFM ON (CFM.CF_KEY_ID=CT.CT_MTEXT_STYLE)  LEFT "
    "JOIN CAD_FONT CFA ON (CFA.CF_KEY_ID=CT.CT_ATT_STYLE)  LEFT JOIN CAD_HATCH CH ON (CH.CH_KEY_ID=CS.CS_HATCH_ID)  "
    "LEFT JOIN CAD_ISLAND CI ON (CI.CI_KEY_ID=CS.CS_ISLAND_ID)  LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=CS.CS_TYPE)  "
    "LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=CS.CS_STATE)  LEFT JOIN TYPES TP3 ON (TP3.TP_KEY_ID=CI.CI_TYPE)  LEFT JOIN "
    "TYPES TP4 ON (TP4.TP_KEY_ID=CI.CI_STATE)  LEFT JOIN TBL_SLAVE TSP ON (TSP.TS_SLAVE_ID=CS.CS_KEY_ID AND "
    "TSP.TS_MASTER_TABLE='PROEKT' AND TSP.TS_SLAVE_TABLE='CAD_STAND' AND CS.CS_IS_DELETED=0)  LEFT JOIN PROEKT PK ON "
    "(PK.PK_KEY_ID = TSP.TS_MASTER_ID)  WHERE ( (CS.CS_KEY_ID=:CS_KEY_ID)  OR (((CS.CS_LAYOUT_ID=:CL_KEY_ID) OR "
    "(CS.CS_ISLAND_ID=:CI_KEY_ID))  AND (CS.CS_IS_DELETED=0)  AND (CS.CS_ACTIVE=-1)) )  ORDER BY CS_NUMBER, CS_KEY_ID, "
    "CA_KEY_ID";

// The type, state and user conditions apply to a selection by plan and are switched off by -1, not
// by null: with a null filter and a null value the condition is not met and the plan's islands
// drop out. A selection by key ignores them.
const char kIslandItemSql[] =
    "SELECT CI.*, CL.*, CATT.*, CT.*, CH.*, U.U_SNAME, TP3.TP_SNAME AS CI_TYPETP_SNAME, TP4.TP_SNAME AS "
    "CI_STATETP_SNAME, CFM.CF_SNAME AS CT_FONTSTYLEMTEXT, CFA.CF_SNAME AS CT_FONTSTYLEATT FROM CAD_ISLAND CI  LEFT "
    "JOIN USERS U ON (U.U_KEY_ID=CI.CI_MASTER_USER)  LEFT JOIN CAD_LAYOUT CL ON (CL.CL_KEY_ID=CI.CI_LAYOUT_ID)  LEFT "
    "JOIN CAD_TEMPLATE CT ON (CT.CT_KEY_ID=CI.CI_TEMPLATE_ID)  LEFT JOIN CAD_ATT CATT ON "
    "(CT.CT_KEY_ID=CATT.CA_TEMPLATE_ID)  LEFT JOIN CAD_FONT CFM ON (CFM.CF_KEY_ID=CT.CT_MTEXT_STYLE)  LEFT JOIN "
    "CAD_FONT CFA ON (CFA.CF_KEY_ID=CT.CT_ATT_STYLE)  LEFT JOIN CAD_HATCH CH ON (CH.CH_KEY_ID=CI.CI_HATCH_ID)  LEFT "
    "JOIN TYPES TP3 ON (TP3.TP_KEY_ID=CI.CI_TYPE)  LEFT JOIN TYPES TP4 ON (TP4.TP_KEY_ID=CI.CI_STATE)  WHERE "
    "(CI_KEY_ID=:CI_KEY_ID) or (( CI_LAYOUT_ID=:CL_KEY_ID)  AND ((ci.CI_TYPE=:CI_TYPE) OR (:FILTER_FCI_TYPE = -1))  "
    "AND ((ci.CI_STATE=:CI_STATE) OR (:FILTER_FCI_STATE = -1))  AND ((ci.CI_MASTER_USER=:CI_MASTER_USER) OR "
    "(:FILTER_FCI_MASTER_USER = -1)) ) ORDER BY CI_SNAME COLLATE WIN1251_UA, CI_KEY_ID";

// Used here with the key alone. The period parameter stays null, so the three period comparisons
// match nothing.
const char kPlanLayoutSql[] = "SELECT * FROM CAD_LAYOUT WHERE (CL_KEY_ID=:CL_KEY_ID) or (CL_PERIOD_ID=:CL_PERIOD_ID) or "
                          "(CL_PERIOD_ID2=:CL_PERIOD_ID) or (CL_PERIOD_ID3=:CL_PERIOD_ID)  ORDER BY CL_SNAME COLLATE WIN1251_UA, "
                          "CL_KEY_ID DESC ";

// Opens the statement with the named values; every other parameter stays null.
std::unique_ptr<db::Query> openQuery(const QString& sql, const QStringList& names, const QVariantList& values)
{
    // Names and values are parallel lists, and values must be at least as long as names. The nulls
    // are set first so that a statement with several OR branches runs with just the branches the
    // caller named.
    std::unique_ptr<db::Query> q = D1->NewQuery();
    q->setSql(sql);
    q->prepare();
    for (const QString& p : q->paramNames()) q->setParamNull(p);
    for (int i = 0; i < names.size(); ++i) q->setParam(names[i], values[i]);
    q->open();
    return q;
}

// A column the statement does not select reads as empty text, and as 0 in the two numeric readers
// below. This lets itemOfRow read stand and island rows alike although their select lists differ.
QString colText(const db::Query& q, const char* name)
{
    const int i = q.fieldIndex(QLatin1String(name));
    return i < 0 ? QString() : q.field(i).asString();
}
int colInt(const db::Query& q, const char* name)
{
    const int i = q.fieldIndex(QLatin1String(name));
    return i < 0 ? 0 : q.field(i).asInteger();
}
double colNum(const db::Query& q, const char* name)
{
    const int i = q.fieldIndex(QLatin1String(name));
    return i < 0 ? 0.0 : q.field(i).asFloat();
}
// Flags are stored as -1 for on, so a value of 1 counts as off, and so does a missing column.
bool isOn(const db::Query& q, const char* name) { return colText(q, name).trimmed() == QLatin1String("-1"); }

// A coordinate as its display text (decimal comma).
QString coordinate(const db::Query& q, const char* name)
{
    return FormatVertexNumber(colNum(q, name));
}

QString filled(const QString& source, const db::Query& row)
{
    QString out = source;
    TD2::FillTemplateVariables(source, row, 30, QStringLiteral(". "), QStringLiteral(" "), 2, out);
    return out;
}

// The item of a stand's or island's first row: template format, text and hatch.
TStandItem itemOfRow(const db::Query& q, unsigned char kind)
{
    // The caller passes 3 for a stand row and 2 for an island row. The kind decides which table's
    // contour and key are read; the template, font and hatch columns have the same names in both
    // statements.
    TStandItem item;
    item.Kind = kind;
    // A stand is placed by its island's position, so moving the island moves its stands too. The
    // parts are separated by semicolons because the comma is the decimal sign, as in 1250,5;300;0.
    item.Position = coordinate(q, "CI_LAYOUT_X") + QLatin1Char(';') + coordinate(q, "CI_LAYOUT_Y") +
                    QStringLiteral(";0");
    item.Vertices = colText(q, kind == 3 ? "CS_VERTEX" : "CI_VERTEX");
    // The text is added when the template's flag asks for it, with its variables filled from this
    // row. Otherwise the item keeps its default text.
    if (isOn(q, "CT_MTEXT_ADD")) item.MText = filled(colText(q, "CT_MTEXT_VALUE"), q);
    // Without this flag the pattern, scale and angle keep the defaults of TStandItem, even if the
    // row has a hatch joined to it.
    if (isOn(q, "CT_HATCH_ADD")) {
        item.HatchPattern = colText(q, "CH_PATTERN_NAME");
        item.HatchScale = colNum(q, "CH_PATTERN_SCALE");
        item.HatchAngle = colNum(q, "CH_PATTERN_ANGLE");
    }
    TCadFormat& f = item.Format;
    f.Layer = colText(q, "CT_LAYER");
    f.RectColor = colInt(q, "CT_RECT_COLOR");
    f.RectWeight = float(colNum(q, "CT_RECT_WEIGHT"));
    f.HatchColor = colInt(q, "CT_HATCH_COLOR");
    f.HatchShowText = colInt(q, "CT_HATCH_SHOW_TEXT") == -1;
    f.HatchShowAtt = colInt(q, "CT_HATCH_SHOW_ATT") == -1;
    f.MTextColor = colInt(q, "CT_MTEXT_COLOR");
    f.MTextStyle = colText(q, "CT_FONTSTYLEMTEXT");
    f.AttColor = colInt(q, "CT_ATT_COLOR");
    f.AttStyle = colText(q, "CT_FONTSTYLEATT");
    item.Id = colInt(q, kind == 3 ? "CS_KEY_ID" : "CI_KEY_ID");
    // Descriptions are built for stands alone; an island's item keeps the default one.
    if (kind == 3) item.Description = BuildStandDescription(q);
    return item;
}

// Rows of one stand or island follow each other, one a template attribute.
void readGroupedItems(db::Query& q, unsigned char kind, std::vector<TStandItem>& items)
{
    // The key column must belong to the table being grouped. Stand rows carry CI_KEY_ID as well,
    // and grouping by it would merge the stands of one island into a single item.
    const char* key = kind == 3 ? "CS_KEY_ID" : "CI_KEY_ID";
    // The outer loop has no step of its own: the inner loop moves the query on to the first row of
    // the next key. The inner loop runs at least once for a key, so the walk ends.
    for (q.first(); !q.eof();) {
        const int id = colInt(q, key);
        TStandItem item = itemOfRow(q, kind);
        QStringList lines;
        QString attributes;
        // The item itself is taken from the first row, and this loop gathers the attributes. Two
        // rows tagged A and B with values 1 and 2 give "A=1" and "B=2" on two lines, and a row
        // without a tag adds no line.
        for (; !q.eof() && colInt(q, key) == id; q.next()) {
            const QString tag = colText(q, "CA_TAG");
            if (!tag.isEmpty()) lines << tag + QLatin1Char('=') + colText(q, "CA_VALUE");
            attributes = lines.join(QStringLiteral("\r\n"));
            // The joined text is filled anew on each row from the raw lines, so the last row's
            // filling is the one kept. The raw lines stay unfilled in the list, and no value is
            // substituted twice.
            if (!attributes.isEmpty()) attributes = filled(attributes, q);
        }
        item.Attributes = attributes;
        items.push_back(std::move(item));
    }
}

} // namespace

// Selects by period, since text styles belong to a period and not to a plan. The key parameter
// stays null.
void LoadCadFonts(int periodId, std::vector<TStyleFont>& fonts)
{
    auto q = openQuery(QStringLiteral("SELECT * FROM CAD_FONT WHERE (CF_KEY_ID=:CF_KEY_ID) or ( "
                                      "CF_PERIOD_ID=:CF_PERIOD_ID)  ORDER BY CF_SNAME COLLATE WIN1251_UA, CF_KEY_ID"),
                       {QStringLiteral("CF_PERIOD_ID")}, {periodId});
    for (q->first(); !q->eof(); q->next()) {
        TStyleFont f;
        f.Name = colText(*q, "CF_SNAME");
        f.FontName = colText(*q, "CF_FONTNAME");
        f.FileName = colText(*q, "CF_FILENAME");
        f.WidthFactor = float(colNum(*q, "CF_WIDTH"));
        f.Height = float(colNum(*q, "CF_HEIGHT"));
        f.ObliqueAngle = float(colNum(*q, "CF_OBLIQUEANGLE"));
        f.Bold = isOn(*q, "CF_BOLD");
        f.Italic = isOn(*q, "CF_ITALIC");
        fonts.push_back(f);
    }
}

void LoadCadZones(int layoutId, std::vector<TZoneItem>& zones)
{
    // The two entries with negative ids have no record behind them and stand ahead of the stored
    // zones. PlanSession adds the same pair for a plan without a record, so the two places must
    // agree.
    zones.push_back({-3, QStringLiteral("*Екран"), QString()});
    zones.push_back({-4, QStringLiteral("*Вибрати"), QString()});
    // The filter value -1 also brings in the zones kept under layout -1, next to the plan's own.
    auto q = openQuery(QLatin1String(kPlanZoneSql), {QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("FILTER_FCZ_LAYOUT_ID")},
                       {layoutId, -1});
    for (q->first(); !q->eof(); q->next())
        zones.push_back({colInt(*q, "CZ_KEY_ID"), colText(*q, "CZ_SNAME"), colText(*q, "CZ_VERTEX")});
}

// Reads the free elements of one plan in key order. The fields are copied as stored, with the
// vertex list kept as text.
void LoadCadElements(int layoutId, std::vector<TElementItem>& elements)
{
    auto q = openQuery(QStringLiteral("SELECT CEL.*, CL.* FROM CAD_ELEMENT CEL  LEFT JOIN CAD_LAYOUT CL ON "
                                      "CL.CL_KEY_ID=CEL.CEL_LAYOUT_ID WHERE (CEL.CEL_KEY_ID=:CEL_KEY_ID)  or  "
                                      "(CEL.CEL_LAYOUT_ID=:CEL_LAYOUT_ID)  ORDER BY CEL_KEY_ID"),
                       {QStringLiteral("CEL_LAYOUT_ID")}, {layoutId});
    for (q->first(); !q->eof(); q->next()) {
        TElementItem e;
        e.Id = colInt(*q, "CEL_KEY_ID");
        e.ElementCode = colInt(*q, "CEL_ELEMENTCODE");
        e.Text = colText(*q, "CEL_TEXT");
        e.Rotation = colNum(*q, "CEL_ROTATION");
        e.Vertices = colText(*q, "CEL_VERTEXLIST");
        e.Radius = colNum(*q, "CEL_RADIUS");
        e.Layer = colText(*q, "CEL_LAYER");
        e.ColorCode = colInt(*q, "CEL_COLORCODE");
        e.LineType = colText(*q, "CEL_LTYPE");
        e.LineWeight = colNum(*q, "CEL_LWEIGHT");
        e.TextStyle = colText(*q, "CEL_TEXTSTYLE");
        e.TextHeight = colNum(*q, "CEL_TEXTHEIGHT");
        e.Notes = colText(*q, "CEL_NOTES");
        e.UserName = colText(*q, "CEL_USERNAME");
        elements.push_back(e);
    }
}

void LoadCadPlanStylesAndElements(int layoutId, std::vector<TStyleFont>& fonts, std::vector<TElementItem>& elements)
{
    // The caller knows just the plan, so its period is looked up first to choose the text styles.
    // When no period comes back, both vectors stay as they were.
    const QString period = D1->LookupField(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID")}, {layoutId},
                                           QStringLiteral("CL_PERIOD_ID"), false);
    if (period.isEmpty()) return;
    LoadCadFonts(period.toInt(), fonts);
    LoadCadElements(layoutId, elements);
}

void LoadCadConfigProfiles(int layoutId, std::vector<TLayerConfigProfile>& profiles)
{
    // As with zones, configurations stored under layout -1 are listed with those of the plan
    // because the filter is -1.
    auto q = openQuery(QStringLiteral("SELECT * FROM CAD_CONFIG WHERE (CC_KEY_ID=:CC_KEY_ID) or ( "
                                      "CC_LAYOUT_ID=:CC_LAYOUT_ID) or ((CC_LAYOUT_ID=-1) and (:FILTER_FCC_LAYOUT_ID = "
                                      "-1))  ORDER BY CC_SNAME COLLATE WIN1251_UA, CC_KEY_ID DESC "),
                       {QStringLiteral("CC_LAYOUT_ID"), QStringLiteral("FILTER_FCC_LAYOUT_ID")}, {layoutId, -1});
    for (q->first(); !q->eof(); q->next()) {
        TLayerConfigProfile p;
        p.Name = colText(*q, "CC_SNAME");
        p.Id = colInt(*q, "CC_KEY_ID");
        // The layer states come from a binary column and are decoded here; the name is set
        // beforehand because the decoder takes it too.
        p.Layers = ReadConfigLayers(q->field(QStringLiteral("CC_LAYERS")).asBytes(), p.Name);
        profiles.push_back(std::move(p));
    }
}

// The first positive key wins: a plan key hides the island and stand keys, and an island key hides
// the stand key. With plan 0, island 8 and stand 5, the stands of island 8 are read.
void LoadCadStandItems(int layoutId, int islandId, int standId, std::vector<TStandItem>& items)
{
    QStringList names;
    QVariantList values;
    // The comma joins both appends into one statement, so the branch governs the name and its
    // value together.
    if (layoutId > 0) names << QStringLiteral("CL_KEY_ID"), values << layoutId;
    else if (islandId > 0) names << QStringLiteral("CI_KEY_ID"), values << islandId;
    else names << QStringLiteral("CS_KEY_ID"), values << standId;
    auto q = openQuery(QLatin1String(kStandItemSql), names, values);
    readGroupedItems(*q, 3, items);
}

// A positive plan key loads the plan's islands; otherwise the one island of the second key is
// read.
void LoadCadIslandItems(int layoutId, int islandId, std::vector<TStandItem>& items)
{
    QStringList names{QStringLiteral("FILTER_FCI_TYPE"), QStringLiteral("FILTER_FCI_STATE"),
                      QStringLiteral("FILTER_FCI_MASTER_USER")};
    // These values open the type, state and user conditions, so the plan's islands come without
    // restriction.
    QVariantList values{-1, -1, -1};
    if (layoutId > 0) names << QStringLiteral("CL_KEY_ID"), values << layoutId;
    else names << QStringLiteral("CI_KEY_ID"), values << islandId;
    auto q = openQuery(QLatin1String(kIslandItemSql), names, values);
    readGroupedItems(*q, 2, items);
}

// Turns zones into hatched items labelled with their names. The filter parameter is left null
// here, unlike in LoadCadZones, so zones stored under layout -1 are not drawn.
void LoadCadZoneItems(int layoutId, int zoneId, std::vector<TStandItem>& items)
{
    const QString step = D1->LookupField(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID")}, {layoutId},
                                         QStringLiteral("CL_GRID_STEP"), false);
    // The hatch grows with the plan's grid to suit its scale: a grid step of 1000 gives 50000. A
    // step that is not a number converts to 0.
    const double scale = step.toDouble() * 50;
    auto q = layoutId > 0 ? openQuery(QLatin1String(kPlanZoneSql), {QStringLiteral("CZ_LAYOUT_ID")}, {layoutId})
                          : openQuery(QLatin1String(kPlanZoneSql), {QStringLiteral("CZ_KEY_ID")}, {zoneId});
    for (q->first(); !q->eof(); q->next()) {
        TStandItem item;
        item.Kind = 1;
        item.Position = QStringLiteral("0;0;0");
        item.Vertices = colText(*q, "CZ_VERTEX");
        item.MText = colText(*q, "CZ_SNAME");
        item.HatchPattern = QStringLiteral("STARS");
        item.HatchScale = scale;
        item.Id = colInt(*q, "CZ_KEY_ID");
        items.push_back(std::move(item));
    }
}

void AddStandContourItem(const QString& vertices, const QString& position, std::vector<TStandItem>& items)
{
    // An empty contour adds no item, so the list's size may stay the same after this call.
    if (vertices.isEmpty()) return;
    TStandItem item;
    item.Kind = 4;
    item.Vertices = vertices;
    item.Position = position;
    items.push_back(std::move(item));
}

// Differs from the stand's contour just in the kind, 5 instead of 4, which is how the items are
// told apart later.
void AddIslandContourItem(const QString& vertices, const QString& position, std::vector<TStandItem>& items)
{
    if (vertices.isEmpty()) return;
    TStandItem item;
    item.Kind = 5;
    item.Vertices = vertices;
    item.Position = position;
    items.push_back(std::move(item));
}

// Adds the whole plan as an external reference shifted so that the island lies at the origin. The
// drawing is written to a temporary file, and the caller must remove that file once the window is
// done with it. A plan without a record adds nothing, while one with an empty drawing raises an
// error.
void AddIslandLayoutXRef(int layoutId, int islandId, bool faded, std::vector<TXRefItem>& xrefs)
{
    auto layout = openQuery(QLatin1String(kPlanLayoutSql), {QStringLiteral("CL_KEY_ID")}, {layoutId});
    if (layout->isEmpty()) return;
    const QByteArray bytes = layout->field(QStringLiteral("CL_FILE")).asBytes();
    if (bytes.isEmpty()) throw VedError(QStringLiteral("Файл відсутній!"));
    const QString file = WriteTemporaryDrawing(bytes, colText(*layout, "CL_FILENAME"));
    auto island = openQuery(QStringLiteral("SELECT CI.* FROM CAD_ISLAND CI WHERE CI_KEY_ID=:CI_KEY_ID"),
                            {QStringLiteral("CI_KEY_ID")}, {islandId});
    TXRefItem x;
    x.FileName = file;
    // The island's own offset is negated: an island at 1500 and 200 moves the plan to -1500 and
    // -200, which brings the island's position to 0 and 0.
    x.Position = FormatVertexNumber(-colNum(*island, "CI_LAYOUT_X")) + QStringLiteral("; ") +
                 FormatVertexNumber(-colNum(*island, "CI_LAYOUT_Y")) + QStringLiteral("; 0");
    x.Scale = QStringLiteral("1; 1; 1");
    x.Rotation = colNum(*island, "CI_ROTATION");
    x.Faded = faded;
    xrefs.push_back(x);
}

// Island and stand keys come from different tables and may coincide, so an id is matched together
// with its kinds. Returns the first match, or -1 when there is none.
int FindCadItemIndex(const std::vector<TStandItem>& items, int id, const QList<int>& kinds)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Id == id && kinds.contains(items[i].Kind)) return int(i);
    return -1;
}

QString BuildStandDescription(const db::Query& row)
{
    // The company column marks a full stand row. A statement without it gets an empty description
    // instead of a partial one.
    if (row.fieldIndex(QStringLiteral("F_SNAME")) < 0) return QString();
    const struct {
        const char* label;
        const char* column;
    } lines[] = {{"Стенд #", "CS_NUMBER"},       {"Площа", "CS_AREA"},          {"Штриховка", "CH_SNAME"},
                 {"Компанія", "F_SNAME"},        {"Шаблон", "CT_SNAME"},        {"Острів", "CI_SNAME"},
                 {"Острів - площа", "CI_AREA"},  {"Тип", "CS_TYPETP_SNAME"},    {"Стан", "CS_STATETP_SNAME"},
                 {"Період", "PD_SNAME"},         {"Проект #", "PK_NUMBER"}};
    QString out;
    for (const auto& l : lines) {
        // Columns that are absent, null or empty leave no line. A stand with just a number 12 and
        // an area gives two lines, "Стенд #=12" and the area in its display format.
        const int i = row.fieldIndex(QLatin1String(l.column));
        if (i < 0 || row.field(i).isNull()) continue;
        // An area as the forms and lists show it: under the shared format of its field.
        QString value = QByteArray(l.column).endsWith("_AREA")
                            ? TD1::FieldDisplayText(TD1::FieldFormatOf(QLatin1String(l.column), true),
                                                    row.field(i).asVariant())
                            : row.field(i).asString();
        if (value.isEmpty()) continue;
        out += QString::fromUtf8(l.label) + QLatin1Char('=') + value + QStringLiteral("\r\n");
    }
    return out;
}

namespace {

// What the openers share: the plan's drawing, its records and the window prepared on them.
struct PlanSession {
    int layoutId = 0;
    QString file;
    int gridMinor = 0;
    double gridStep = 0;
    std::vector<TStyleFont> fonts;
    std::vector<TLayerConfigProfile> profiles;
    std::vector<TZoneItem> zones;
    std::vector<TElementItem> elements;
    std::vector<TStandItem> items;
    TCadDrawSettings settings;
    TResultItem result;
    // Declared after the lists, settings and result it is given pointers to. Members are destroyed
    // in reverse order, so the window goes before the data it points at.
    std::unique_ptr<TCadDrawForm> window;

    // Opens a stored plan. A missing record and an empty drawing raise the same error, so an
    // opener that gets past this point has a file to show.
    PlanSession(int layout, int period) : layoutId(layout)
    {
        auto q = openQuery(QLatin1String(kPlanLayoutSql), {QStringLiteral("CL_KEY_ID")}, {layout});
        if (q->isEmpty()) throw VedError(QStringLiteral("Файл відсутній!"));
        const QByteArray bytes = q->field(QStringLiteral("CL_FILE")).asBytes();
        if (bytes.isEmpty()) throw VedError(QStringLiteral("Файл відсутній!"));
        file = WriteTemporaryDrawing(bytes, colText(*q, "CL_FILENAME"));
        // Marks the temporary file as this session's own, to be removed by the destructor. The
        // other constructor leaves the flag off, since its file belongs to the caller.
        ownFile = true;
        gridMinor = colInt(*q, "CL_GRID_MINOR");
        gridStep = colNum(*q, "CL_GRID_STEP");
        loadLists(period);
    }
    // The drawing a plan's editor holds (not yet stored, perhaps) with the stored plan's text
    // styles, configurations, zones, free elements and output settings when it has a key.
    PlanSession(int layout, const QString& drawingFile) : layoutId(layout), file(drawingFile)
    {
        // A key of 0 or less makes no query at all, and a key without a record is treated in the
        // same way: the grid values stay 0 and the other lists stay empty.
        auto q = layout > 0 ? openQuery(QLatin1String(kPlanLayoutSql), {QStringLiteral("CL_KEY_ID")}, {layout})
                            : std::unique_ptr<db::Query>();
        if (!q || q->isEmpty()) {
            // A plan not stored yet: the screen and a picked rectangle are its only zones.
            zones = {{-3, QStringLiteral("*Екран"), QString()}, {-4, QStringLiteral("*Вибрати"), QString()}};
            return;
        }
        gridMinor = colInt(*q, "CL_GRID_MINOR");
        gridStep = colNum(*q, "CL_GRID_STEP");
        // The period is taken from the plan's record here, because this constructor's callers do
        // not pass one.
        loadLists(colInt(*q, "CL_PERIOD_ID"));
    }
    ~PlanSession()
    {
        if (ownFile) RemoveTemporaryDrawing(file);
    }
    // Needs layoutId set beforehand. The period is used for the text styles alone; the rest is
    // read by plan.
    void loadLists(int period)
    {
        LoadCadFonts(period, fonts);
        LoadCadConfigProfiles(layoutId, profiles);
        LoadCadZones(layoutId, zones);
        LoadCadElements(layoutId, elements);
        LoadCadOutputSettings(layoutId, settings);
    }
    bool ownFile = false;
    // Call this after the items and the result's starting values are in place: the window receives
    // pointers to the session's own members. The current item is an index into items, with -1 for
    // none.
    void prepare(int mode, int currentIndex, int profileId)
    {
        window = std::make_unique<TCadDrawForm>(QApplication::activeWindow());
        try {
            window->PreparePlanWindow(mode, gridMinor, gridStep, &items, currentIndex, file, nullptr, &fonts, &zones,
                                      &profiles, profileId, &elements, &settings, &result);
        } catch (const AbortError&) {
            throw;
        } catch (const VedError& e) {
            // A plan that cannot be shown (a metafile without the office, a damaged drawing)
            // is refused by its own name, as adding it is, and the opening ends there.
            window.reset();
            core::messageDlg(QStringLiteral("Креслення «") + QFileInfo(file).fileName() +
                                 QStringLiteral("» не відкрито.\r\n") + e.text(),
                             core::MsgKind::Error, core::mbOK);
            throw AbortError();
        }
    }
};

} // namespace

// The text goes both ways: it seeds the window and takes the answer on OK, and stays unchanged on
// cancel. A plan without a key is shown without islands and zones and has no output settings to
// store.
bool ShowCadZonePreview(int layoutId, const QString& drawingFile, QString& zoneText)
{
    PlanSession s(layoutId, drawingFile);
    if (layoutId > 0) {
        LoadCadIslandItems(layoutId, 0, s.items);
        LoadCadZoneItems(layoutId, 0, s.items);
    }
    // Set before prepare, because the window works on this same result object.
    s.result.Text = zoneText;
    s.prepare(10, -1, -2);
    if (core::execModal(*s.window) != QDialog::Accepted) return false;
    zoneText = s.result.Text;
    if (layoutId > 0) SaveCadOutputSettings(layoutId, s.settings);
    return true;
}

bool ShowCadConfigPreview(int layoutId, const QString& drawingFile, std::vector<TLayerState>& layers)
{
    // Islands are loaded before stands, so they come first in the item list.
    PlanSession s(layoutId, drawingFile);
    if (layoutId > 0) {
        LoadCadIslandItems(layoutId, 0, s.items);
        LoadCadStandItems(layoutId, 0, 0, s.items);
    }
    // The configuration under edit is the working profile "*Поточний", after the plan's own.
    s.profiles.push_back({QStringLiteral("*Поточний"), -10, layers});
    // The window gets a copy through the result, so a cancelled dialog leaves the caller's layers
    // as they were.
    std::vector<TLayerState> shown = layers;
    s.result.Layers = &shown;
    // The profile id -10 must match the working profile added above, which makes it the one the
    // window opens with.
    s.prepare(3, -1, -10);
    if (core::execModal(*s.window) != QDialog::Accepted) return false;
    layers = std::move(shown);
    if (layoutId > 0) SaveCadOutputSettings(layoutId, s.settings);
    return true;
}

bool PickColor(int& color)
{
    // The color keeps red in its low byte, then green, then blue. For 0xFF8040 this gives red 64,
    // green 128 and blue 255. Bits above the third byte are ignored.
    QColorDialog dialog(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF), QApplication::activeWindow());
    if (core::execModal(dialog) != QDialog::Accepted) return false;
    const QColor c = dialog.currentColor();
    color = RGBColor(c.red(), c.green(), c.blue());
    return true;
}

bool ShowCadIslandPlan(int layoutId, int periodId, int& islandId)
{
    // Just the presence of an island matters here. Asking before the session is built spares
    // writing the drawing to disk for a plan that has nothing to choose from.
    const QString any = D1->LookupField(QStringLiteral("CAD_ISLAND"), {QStringLiteral("CI_LAYOUT_ID")}, {layoutId},
                                        QStringLiteral("CI_KEY_ID"), false);
    if (any.isEmpty()) {
        core::messageDlg(QStringLiteral("Для даного плану островів немає!"), core::MsgKind::Information, core::mbOK);
        return false;
    }
    PlanSession s(layoutId, periodId);
    LoadCadIslandItems(layoutId, 0, s.items);
    s.prepare(5, -1, -2);
    if (core::execModal(*s.window) != QDialog::Accepted) return false;
    // The chosen island's key comes back in the result, and the caller's variable is written on OK
    // alone.
    islandId = s.result.Id;
    SaveCadOutputSettings(layoutId, s.settings);
    return true;
}

bool ShowCadStandPlan(int layoutId, int periodId, int standId)
{
    PlanSession s(layoutId, periodId);
    LoadCadIslandItems(layoutId, 0, s.items);
    LoadCadStandItems(layoutId, 0, 0, s.items);
    // A stand key below 1 means no current stand. A key not found among the stand kinds also gives
    // -1, so the window still opens, with no item selected.
    const int current = standId < 1 ? -1 : FindCadItemIndex(s.items, standId, {3, 4});
    s.prepare(1, current, -2);
    const bool ok = core::execModal(*s.window) == QDialog::Accepted;
    // The answer tells whether the free elements were stored, not just whether the dialog was
    // accepted. On cancel the && skips the write.
    const bool saved = ok && SaveCadElements(layoutId, s.elements);
    SaveCadOutputSettings(layoutId, s.settings);
    return saved;
}

bool EditCadIslandContour(int layoutId, int periodId, const QString& vertices, const QString& position,
                          TResultItem& result)
{
    PlanSession s(layoutId, periodId);
    LoadCadIslandItems(layoutId, 0, s.items);
    AddIslandContourItem(vertices, position, s.items);
    // The contour under edit was added last, so it is the current item: behind four islands it has
    // index 4.
    s.prepare(8, int(s.items.size()) - 1, -2);
    if (core::execModal(*s.window) != QDialog::Accepted) return false;
    result = s.result;
    SaveCadOutputSettings(layoutId, s.settings);
    // Free elements can be edited in the same window, so they are stored along with an accepted
    // contour.
    SaveCadElements(layoutId, s.elements);
    return true;
}

bool EditCadStandContour(int layoutId, int periodId, int islandId, const QString& vertices, TResultItem& result)
{
    PlanSession s(layoutId, periodId);
    std::vector<TXRefItem> xrefs;
    AddIslandLayoutXRef(layoutId, islandId, true, xrefs);
    LoadCadIslandItems(layoutId, islandId, s.items);
    LoadCadStandItems(0, islandId, 0, s.items);
    QString start = vertices;
    // A contour of blanks counts as empty, so it is replaced as well.
    if (start.trimmed().isEmpty()) {
        // A new stand starts from a copy of the island's own contour, as the stand's contour
        // at the origin (the island itself is drawn once already).
        auto island = openQuery(QStringLiteral("SELECT CI_VERTEX FROM CAD_ISLAND WHERE CI_KEY_ID=:CI_KEY_ID"),
                                {QStringLiteral("CI_KEY_ID")}, {islandId});
        if (!island->isEmpty()) start = island->field(QStringLiteral("CI_VERTEX")).asString();
    }
    AddStandContourItem(start, QStringLiteral("0;0;0"), s.items);
    s.window = std::make_unique<TCadDrawForm>(QApplication::activeWindow());
    // Prepared directly and not through prepare, because here the plan comes as a reference and
    // the drawing's own file name is empty. Zones, profiles and free elements are passed as null,
    // so this window works without them.
    s.window->PreparePlanWindow(7, s.gridMinor, s.gridStep, &s.items, int(s.items.size()) - 1, QString(), &xrefs,
                                &s.fonts, nullptr, nullptr, -2, nullptr, &s.settings, &s.result);
    const bool ok = core::execModal(*s.window) == QDialog::Accepted;
    // The session does not own the referenced drawing, so it is removed here, after the dialog has
    // closed and whatever its answer was.
    for (const TXRefItem& x : xrefs) RemoveTemporaryDrawing(x.FileName);
    if (!ok) return false;
    result = s.result;
    SaveCadOutputSettings(layoutId, s.settings);
    return true;
}

} // namespace cad
