#pragma once
// The plain records the plan window is given and hands back: items of the plan, their
// formats, text styles, zones, layer configurations (with the stored form of a layer's
// state), export and print jobs, the window's settings and results, free drawing elements
// and external drawings. Lists own their records (std::vector of values), so freeing a
// list frees its records.
#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

namespace cad {

// Drawing colours: RGB with red in the lowest byte, or the special values.
constexpr int kColorForeground = 0x1FFFFFFF; // DXF 7
constexpr int kColorByLayer = 0x2FFFFFFF;    // DXF 256
constexpr int kColorByBlock = 0x3FFFFFFF;    // DXF 0
constexpr int RGBColor(int red, int green, int blue) { return red + green * 256 + blue * 65536; }

struct TCadFormat {
    QString Layer;
    int RectColor = 0;
    float RectWeight = 0;
    int HatchColor = 0;
    bool HatchShowText = false;
    bool HatchShowAtt = false;
    int MTextColor = 0;
    QString MTextStyle;
    int AttColor = 0;
    QString AttStyle;
};

struct TStandItem {
    unsigned char Kind = 0; // 1 zone, 2 island, 3 stand, 4 stand contour, 5 island contour
    QString Position;       // point text
    QString Vertices;       // vertex text, relative to Position
    QString MText;
    QString HatchPattern;
    double HatchScale = 0;
    double HatchAngle = 0;
    QString Attributes; // tag=value lines
    TCadFormat Format;
    int Id = 0;
    QString Description;
    QByteArray Insert; // handle of the block instance the window made; not owned
};

struct TStyleFont {
    QString Name, FontName, FileName;
    float WidthFactor = 0, Height = 0, ObliqueAngle = 0;
    bool Bold = false, Italic = false;
};

struct TZoneItem {
    int Id = 0; // below 0: pseudo zones (-1 current item, -2 drawing, -3 screen, -4 picked, -5 containing zone)
    QString Name;
    QString Vertices;
};

// A layer's state as CC_LAYERS stores it: 528 bytes, little-endian, no gaps.
struct TLayerState {
    QString Name; // up to 255 characters
    int Color = 0;
    bool Visible = false, Frozen = false, Locked = false, Plottable = false;
    double LineWeight = 0; // negative: left unchanged when applied
    QString LineType;      // empty: left unchanged when applied
};
constexpr int kLayerStateSize = 528;

// The records of a CC_LAYERS blob, read until its end (a last part shorter than a record is
// not a record); the blob of the records (a name longer than 255 characters is cut to 255,
// a layer named DEFPOINTS in any case is recorded as not plotted).
std::vector<TLayerState> ReadLayerStates(const QByteArray& blob);
QByteArray WriteLayerStates(const std::vector<TLayerState>& layers);

struct TLayerConfigProfile {
    QString Name;
    int Id = 0; // -10: the working profile "*Поточний"
    std::vector<TLayerState> Layers;
};

struct TExportItem {
    QString Name;
    int FormatId = 0, SizeId = 0, ZoneId = 0, ConfigId = -2, ColorMode = 0;
    QString PageName;
    QString FileName;
    int PrinterIndex = 0;
    bool Preview = false;
};

struct TCadDrawSettings {
    bool IsUseNullWidth = false;
    bool IsShowLWeight = false;
    TExportItem Export, Print;
    QString EditorLayers = QStringLiteral("_red_line");
    QString EditorTextStyles;
};

struct TResultItem {
    QString Text;
    double Area = 0;
    int Id = 0;
    std::array<double, 3> Point{0, 0, 0};
    std::vector<TLayerState>* Layers = nullptr; // the caller's
};

struct TElementItem {
    int Id = 0;
    unsigned char State = 0; // 0 unchanged, 1 new, 2 changed, 3 deleted
    int ElementCode = 0;     // 3 line, 6 circle, 9 polyline, 10 light polyline, 17 MText, 19 text
    QString Text;
    double Rotation = 0;
    QString Vertices;
    double Radius = 0;
    QString Layer;
    int ColorCode = 0;
    QString LineType;
    double LineWeight = 0;
    QString TextStyle;
    double TextHeight = 0;
    QByteArray Entity; // handle of the entity the window made; not owned
    QString UserName;
    QString Notes;
};

struct TXRefItem {
    QString FileName;
    QString Position;
    QString Scale;
    double Rotation = 0;
    bool Faded = false;
};

// The caption of an item kind ("Нумератор", "Зона", "Острів", "Стенд", "Вибраний стенд",
// "Вибраний острів"); empty for others.
QString ItemKindCaption(int kind);
// The default format of a kind; an empty format (no layer) for kind 0 and unknown kinds.
TCadFormat DefaultFormat(int kind);
// The format an item is drawn with: its own when its layer is set, else its kind's.
TCadFormat ItemFormat(const TStandItem& item);
// The four text styles the plan window always makes first.
std::vector<TStyleFont> DefaultTextStyles();

} // namespace cad
