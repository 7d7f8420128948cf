#pragma once
// The fonts a plan drawing may use: every installed font (family, style, file, kind) as
// fontconfig reports it, followed by the single-stroke SHX fonts of the program's "Fonts"
// folder. The list is made once per program run, on the first use.
#include <QList>
#include <QString>
#include <QStringList>

namespace cad {

// One usable font.
struct TFontRecord {
    QString Family;   // the face name; for SHX fonts the file name
    QString Style;    // "Regular", "Bold"…; "Default" for SHX fonts
    QString FullName; // for SHX fonts the file name
    QString FileName; // the font file without its folder; empty when not known
    bool Bold = false;
    bool Italic = false;
    int Kind = 0;     // 0 other, 1 TrueType, 2 PostScript OpenType, 3 raster, 4 Type 1, 5 SHX
};

// "", "TTF", "OTF", "FON", "Type1", "SHX" by kind.
QString FontKindName(int kind);
// " (TrueType)", " (OpenType)", " (Type 1)" or empty by kind.
QString FontKindSuffix(int kind);

// The folder of the SHX fonts: the program's folder and "Fonts/".
QString CadShxFontFolder();
// Sets the SHX font folder to the program's "Fonts/" (the default SHX font is simplex.shx).
void InitCadFontPaths();

// The families of the fonts of the given kinds, once each, sorted case-insensitively; with
// familyKinds, the kind of each family in the same order.
void ListCadFontFamilies(QStringList& families, const QList<int>& kinds, QList<int>* familyKinds = nullptr);
// The styles of a family (case-sensitive match), once each, sorted.
void ListCadFontStyles(const QString& family, QStringList& styles);
// The first font of the family and style; a regular style name of Windows ("Обычный")
// matches the family's regular style. False, with the record unchanged, when there is none.
bool FindCadFont(const QString& family, const QString& style, TFontRecord& record);

// Every font of the list (made on first use).
const QList<TFontRecord>& CadFonts();
// Forgets the list: the next use scans the fonts again (after the program folder changed).
void ResetCadFonts();

} // namespace cad
