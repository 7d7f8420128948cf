#pragma once
// Texts of a drawing laid out as the CAD programs show them: single-line texts (TEXT, ATTRIB,
// ATTDEF) with their alignment, width factor, oblique angle and mirroring; multiline texts
// (MTEXT) with their attachment point, reference width and formatting codes (fonts, bold,
// italic, height, width, colour, paragraphs, special characters). The painter of drawings
// draws the runs; the extents of a text are those of its runs.
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QtGui/qrgb.h>
#include <vector>

namespace cad {

class DxfDrawing;
class DxfRecord;

// How a piece of text looks: its font, size, colour and rules.
struct TextLook {
    QString family;
    bool bold = false;
    bool italic = false;
    double height = 1;   // capital height, drawing units
    double widthFactor = 1;
    double oblique = 0;  // degrees, positive leaning right
    // The text's own colour when it sets one: 1 a colour index (aci), 2 an RGB value.
    int colorKind = 0;
    int aci = 0;
    QRgb rgb = 0;
    bool underline = false;
    bool overline = false;
    bool strike = false;
    double tracking = 1; // the characters' advances stretched by this (\T of a multiline text)
    bool operator==(const TextLook&) const = default;
};

// A piece of one line of text in one look.
struct TextRun : TextLook {
    QString text;
    double x = 0;        // start of the baseline in the text's frame (drawing units, y upwards)
    double baseline = 0;
    double width = 0;    // advance, drawing units
    double lineBaseline = 0; // of the line the run stands in
    // A part of a stacked fraction or tolerance: 1 the upper text, 2 the lower text, 3 the
    // fraction's bar (without text: a rule along the run's width at its baseline) or slash.
    int stackPart = 0;
    QChar stackSeparator; // of the lower part: '/', '#' or '^' as written
};

struct TextLayout {
    std::vector<TextRun> runs;
    QTransform frame; // the text's frame to the entity's coordinates
    QRectF box;       // the runs' bounds in the text's frame (y upwards)
    // A multiline text's background fill, in the text's frame (empty: none): 1 the colour
    // index aci, 2 the RGB value rgb, 3 the colour of the view's background.
    QRectF background;
    int backgroundKind = 0;
    int backgroundAci = 0;
    QRgb backgroundRgb = 0;
    bool isEmpty() const { return runs.empty(); }
    // The characters drawn, line by line ("\n" between lines), a stacked fraction as
    // upper, separator and lower text ("1/2").
    QString plainText() const;
};

// What a text takes from its text style (STYLE table entry).
struct TextStyleInfo {
    QString family;
    bool bold = false;
    bool italic = false;
    double fixedHeight = 0;
    double widthFactor = 1;
    double oblique = 0; // degrees
    int generation = 0; // 2 backwards, 4 upside down
};
TextStyleInfo TextStyleOf(const DxfDrawing& d, const QByteArray& styleName);

// The layout of a TEXT, ATTRIB or ATTDEF (alignment groups 72/73 (74 for attributes) with the
// second alignment point, rotation, width factor and oblique angle of the entity or else of
// its style, text generation flags) or of an MTEXT (attachment point, direction, reference
// width, line spacing, formatting codes). Empty for any other record or an empty text.
// content is the entity's whole text already decoded.
TextLayout LayoutText(const DxfRecord& text, const TextStyleInfo& style, const QString& content);
// The same with the style and the text read from the drawing.
TextLayout LayoutText(const DxfDrawing& d, const DxfRecord& text);
// The raw bytes of an entity's text (MTEXT chunks joined); empty for other records.
QByteArray RawTextOf(const DxfRecord& text);

// Single-line text with its control codes (%%c %%d %%p %%% %%nnn) turned into characters;
// %%u, %%o and %%k switch underline, overline and strike-through between the runs.
struct PlainRun {
    QString text;
    bool underline = false;
    bool overline = false;
    bool strike = false;
};
std::vector<PlainRun> ExpandTextCodes(const QString& text);

// The font a run is drawn with: its family at a pixel size of 100, and the height of a
// capital letter and the descent below the baseline in those pixels.
struct RunFont {
    QFont font;
    QFontMetricsF metrics{QFont()};
    double capHeight = 70;
    double descent = 20;
    // The advance of a text: the sum of its characters' advances, each measured once (a plan
    // holds many texts of few characters).
    double advance(const QString& text) const;
    mutable std::vector<float> advances; // by character up to U+04FF; negative: not measured yet
    // How far the text's letters reach above the baseline, in capital heights (at least 1):
    // an accent over a capital (Й, Ї) reaches above the capital height the text is set by.
    double reach(const QString& text) const;
    mutable std::vector<float> tops; // by character up to U+04FF; negative: not measured yet
};
const RunFont& FontOfRun(const QString& family, bool bold, bool italic);

// The family a font named in a drawing is drawn in (Liberation fonts for the Arial, Times
// and Courier families, Liberation Sans Narrow for SHX fonts and Arial Narrow).
QString DrawnFamily(const QString& family, const QString& fileName = QString());

} // namespace cad
