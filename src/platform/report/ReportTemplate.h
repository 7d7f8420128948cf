#pragma once
// A report template of the program's report engine: pages of bands over named datasets,
// each band holding text boxes ("memos", whose text carries expressions in square
// brackets) and lines; report variables defined by expressions. Measures are in
// millimetres, font sizes in points.
//
// The file is XML text (root element "vedarii-report"), so that templates are read and
// reviewed as text. Report files of the old binary format are not read: loading one is
// refused with a message saying so.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace report {

enum class BandType {
    ReportTitle, ReportSummary, PageHeader, PageFooter,
    MasterHeader, MasterData, MasterFooter,
    DetailHeader, DetailData, DetailFooter,
    SubdetailHeader, SubdetailData, SubdetailFooter,
    GroupHeader, GroupFooter,
};
QString BandTypeName(BandType type);
std::optional<BandType> BandTypeFromName(const QString& name);
// Every type, in the order of the enumeration.
QList<BandType> AllBandTypes();
// Data bands walk a dataset row by row.
bool IsDataBand(BandType type);

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

struct FontStyle {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9;   // points
    bool bold = false, italic = false, underline = false;
    bool operator==(const FontStyle&) const = default;
};

struct ReportObject {
    enum class Kind { Memo, Line };
    Kind kind = Kind::Memo;
    QString name;
    // Position inside the band; a line runs from (left, top) to (left + width, top + height).
    double left = 0, top = 0, width = 40, height = 5;
    QString text;          // memo text with [expressions]
    FontStyle font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    QString frame;         // the sides drawn: any of "l", "t", "r", "b"
    double lineWidth = 0.2;
    QColor fill;           // invalid: none
    QColor color = Qt::black;
    bool wordWrap = true;
    bool stretch = false;  // grows downwards to its text
    QString format;        // display format of a value ("#,##0.00", "dd.mm.yyyy")
};

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    double height = 6;
    QString dataSet;       // data bands: the dataset walked ("frDBMaster", "frDBSlave")
    bool stretch = false;  // grows to its tallest stretched memo
    QString condition;     // group header: the expression whose change starts a group
    bool newPageAfter = false;
    bool reprint = false;  // headers: printed again at the top of each new page
    bool printOnFirstPage = true;   // page header and footer
    QList<ReportObject> objects;
};

struct Page {
    double width = 210, height = 297;   // the paper as it lies (landscape swaps them)
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    // The master data band's rows fill this many columns across the sheet (labels).
    int columns = 1;
    QList<Band> bands;
    bool landscape() const { return width > height; }
};

struct Variable {
    QString name;
    QString expression;
};

struct Template {
    QString title;
    QList<Variable> variables;
    QList<Page> pages;
};

// Whether the bytes are a template of this engine (as opposed to an old binary report).
bool IsTemplateData(const QByteArray& bytes);
// Reads a template; raises VedError naming sourceName for the old binary format and for
// text that is not a well-formed template.
Template ParseTemplate(const QByteArray& bytes, const QString& sourceName);
QByteArray WriteTemplate(const Template& tpl);
// The message for a file of the old binary format.
QString UnsupportedFormatText(const QString& sourceName);

} // namespace report
