/*
 * Builds one process-wide list of usable fonts and answers lookups on it. The first call that
 * needs the list fills it: fontconfig's faces sorted by family and style, then Liberation faces
 * under Windows names, then the SHX files. The listing and search functions read it through
 * CadFonts(), which returns a reference into the shared state. ResetCadFonts() empties that state,
 * so a reference or record pointer taken earlier must not be used after it. The state has no lock,
 * so calls have to come from one thread at a time.
 */
#include "cad/editor/CadTTF.h"

#include "core/startup/AppFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <memory>

namespace cad {

namespace {

// The made flag tells an empty result from a list not scanned yet, so a machine without fonts is
// not scanned again on later calls. An empty shxFolder means the paths are still to be set.
struct FontState {
    bool made = false;
    QList<TFontRecord> fonts;
    QString shxFolder;
    QString defaultShxFont;
};

FontState& state()
{
    static FontState s;
    return s;
}

// Reads the first value only, so of a family named in several languages the first name counts. The
// returned pointer belongs to the pattern, hence the copy into a QString before the font set is
// freed.
QString fcString(FcPattern* p, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || !value) return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// The fallback also covers a value of another type, which fontconfig reports as a mismatch, such
// as the weight range of a variable font.
int fcInteger(FcPattern* p, const char* object, int fallback)
{
    int value = fallback;
    if (FcPatternGetInteger(p, object, 0, &value) != FcResultMatch) return fallback;
    return value;
}

// Kind by the file's format: TrueType outlines (also in OpenType) 1, PostScript outlines
// in OpenType 2, bitmap formats 3, Type 1 4.
int kindOfFormat(const QString& format, bool scalable)
{
    // The outline formats are tested before scalable, so a TrueType file holding only bitmaps
    // still counts as 1. A scalable format not named here ends as 0.
    if (format == QLatin1String("TrueType")) return 1;
    if (format == QLatin1String("CFF")) return 2;
    if (format == QLatin1String("Type 1") || format == QLatin1String("CID Type 1")) return 4;
    if (!scalable || format == QLatin1String("PCF") || format == QLatin1String("BDF") ||
        format == QLatin1String("Windows FNT"))
        return 3;
    return 0;
}

void scanSystemFonts(QList<TFontRecord>& fonts)
{
    if (!FcInit()) return;
    // An empty pattern matches all fonts. The object set limits which properties come back, so a
    // property read in the loop below has to be named in it.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, FC_SCALABLE,
                         nullptr),
        FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(FcFontList(nullptr, pattern.get(), objects.get()),
                                                                  FcFontSetDestroy);
    if (!set) return;
    QSet<QString> recorded;
    QList<TFontRecord> found;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        TFontRecord r;
        r.Family = fcString(p, FC_FAMILY);
        if (r.Family.isEmpty()) continue;
        r.Style = fcString(p, FC_STYLE);
        if (r.Style.isEmpty()) r.Style = QStringLiteral("_System");
        r.FullName = fcString(p, FC_FULLNAME);
        if (r.FullName.isEmpty()) r.FullName = r.Family + QLatin1Char(' ') + r.Style;
        r.FileName = QFileInfo(fcString(p, FC_FILE)).fileName();
        // Semi-bold (180) counts as bold, medium (100) does not. Oblique counts as italic, since
        // the test is for anything but roman.
        r.Bold = fcInteger(p, FC_WEIGHT, FC_WEIGHT_REGULAR) > FC_WEIGHT_MEDIUM;
        r.Italic = fcInteger(p, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        FcBool scalable = FcTrue;
        FcPatternGetBool(p, FC_SCALABLE, 0, &scalable);
        r.Kind = kindOfFormat(fcString(p, FC_FONTFORMAT), scalable);
        // The same face installed twice (two folders, two formats) is listed once.
        const QString id = r.Family + QLatin1Char('\n') + r.Style;
        // The first face reported wins. The line break in the id keeps family "A B" with style "C"
        // apart from family "A" with style "B C".
        if (recorded.contains(id)) continue;
        recorded.insert(id);
        found.append(r);
    }
    std::stable_sort(found.begin(), found.end(), [](const TFontRecord& a, const TFontRecord& b) {
        const int c = a.Family.compare(b.Family, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.Style < b.Style;
    });
    // Drawings name the Windows families; the metric-compatible Liberation fonts stand in
    // for them where the families themselves are not installed.
    static const char* const standIns[][2] = {{"Arial", "Liberation Sans"},
                                              {"Arial Narrow", "Liberation Sans Narrow"},
                                              {"Times New Roman", "Liberation Serif"},
                                              {"Courier New", "Liberation Mono"}};
    QSet<QString> families;
    for (const TFontRecord& r : found) families.insert(r.Family);
    // Gathered apart: appending to the list being walked would walk freed memory.
    QList<TFontRecord> standInFaces;
    for (const auto& s : standIns) {
        const QString family = QString::fromLatin1(s[0]), real = QString::fromLatin1(s[1]);
        if (families.contains(family)) continue;
        for (const TFontRecord& r : std::as_const(found)) {
            if (r.Family != real) continue;
            // Only the names change. Liberation Sans Bold becomes "Arial Bold", while the file
            // name, kind and flags stay those of the Liberation face that is really there.
            TFontRecord copy = r;
            copy.Family = family;
            copy.FullName = family + QLatin1Char(' ') + r.Style;
            standInFaces.append(copy);
        }
    }
    fonts.append(found);
    fonts.append(standInFaces);
}

void scanShxFonts(QList<TFontRecord>& fonts)
{
    // ResetCadFonts clears the folder, so the path is worked out again here and follows a changed
    // program folder.
    if (state().shxFolder.isEmpty()) InitCadFontPaths();
    QDir dir(state().shxFolder);
    if (!dir.exists()) return;
    // QDir matches name filters without regard to case by default, so "TXT.SHX" is found too.
    QStringList files = dir.entryList({QStringLiteral("*.shx")}, QDir::Files | QDir::Hidden | QDir::System,
                                      QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        TFontRecord r;
        r.Family = r.FullName = r.FileName = file;
        r.Style = QStringLiteral("Default");
        r.Kind = 5;
        fonts.append(r);
    }
}

void ensureCadFonts()
{
    FontState& s = state();
    if (s.made) return;
    s.made = true;
    s.fonts.clear();
    scanSystemFonts(s.fonts);
    scanShxFonts(s.fonts);
}

// The regular, bold, italic and bold italic style names of Windows in the languages the
// stored styles were written in.
bool styleFlags(const QString& style, bool& bold, bool& italic)
{
    static const struct {
        const char* name;
        bool bold, italic;
    } names[] = {{"Обычный", false, false}, {"Звичайний", false, false}, {"Regular", false, false},
                 {"Normal", false, false},  {"Полужирный", true, false}, {"Жирний", true, false},
                 {"Bold", true, false},     {"Курсив", false, true},     {"Italic", false, true},
                 {"Полужирный Курсив", true, true}, {"Жирний Курсив", true, true}, {"Bold Italic", true, true}};
    // The whole name has to match, in any letter case: "bold" is known, "Bold Condensed" is not,
    // and then bold and italic keep the caller's values.
    for (const auto& n : names)
        if (style.compare(QString::fromUtf8(n.name), Qt::CaseInsensitive) == 0) {
            bold = n.bold;
            italic = n.italic;
            return true;
        }
    return false;
}

} // namespace

QString FontKindName(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("TTF");
    case 2: return QStringLiteral("OTF");
    case 3: return QStringLiteral("FON");
    case 4: return QStringLiteral("Type1");
    case 5: return QStringLiteral("SHX");
    default: return QString();
    }
}

QString FontKindSuffix(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral(" (TrueType)");
    case 2: return QStringLiteral(" (OpenType)");
    case 4: return QStringLiteral(" (Type 1)");
    default: return QString();
    }
}

QString CadShxFontFolder()
{
    if (state().shxFolder.isEmpty()) InitCadFontPaths();
    return state().shxFolder;
}

void InitCadFontPaths()
{
    // No separator is added here, so programFolder() has to end with one.
    state().shxFolder = core::programFolder() + QStringLiteral("Fonts/");
    state().defaultShxFont = QStringLiteral("simplex.shx");
}

const QList<TFontRecord>& CadFonts()
{
    ensureCadFonts();
    return state().fonts;
}

void ResetCadFonts()
{
    state().made = false;
    state().fonts.clear();
    state().shxFolder.clear();
}

void ListCadFontFamilies(QStringList& families, const QList<int>& kinds, QList<int>* familyKinds)
{
    families.clear();
    // Cleared before kinds is read, so familyKinds must not be the list passed as kinds.
    if (familyKinds) familyKinds->clear();
    QList<QPair<QString, int>> items;
    QSet<QString> seen;
    for (const TFontRecord& r : CadFonts()) {
        // The kind is tested first, so a family whose first face is of an unwanted kind can still
        // enter by a later one: with kinds {1}, an OpenType face does not hide a TrueType face of
        // the same family.
        if (!kinds.contains(r.Kind) || seen.contains(r.Family)) continue;
        seen.insert(r.Family);
        items.append({r.Family, r.Kind});
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& item : items) {
        families.append(item.first);
        if (familyKinds) familyKinds->append(item.second);
    }
}

void ListCadFontStyles(const QString& family, QStringList& styles)
{
    styles.clear();
    for (const TFontRecord& r : CadFonts())
        if (r.Family == family && !styles.contains(r.Style)) styles.append(r.Style);
    styles.sort();
}

bool FindCadFont(const QString& family, const QString& style, TFontRecord& record)
{
    for (const TFontRecord& r : CadFonts())
        if (r.Family == family && r.Style == style) {
            record = r;
            return true;
        }
    bool bold = false, italic = false;
    if (!styleFlags(style, bold, italic)) return false;
    // A style name of another language: the family's face of the same weight and slant,
    // the plainest first ("Regular" before "Book" or "Condensed").
    const TFontRecord* best = nullptr;
    for (const TFontRecord& r : CadFonts()) {
        // SHX fonts are left out: their style "Default" says nothing of weight or slant, so they
        // are found by exact style alone.
        if (r.Family != family || r.Bold != bold || r.Italic != italic || r.Kind == 5) continue;
        bool b = false, i = false;
        if (styleFlags(r.Style, b, i)) {
            record = r;
            return true;
        }
        // Kept as the second choice. When "Жирний" is asked of a family that has just "SemiBold",
        // that style name is not recognised, but the face's Bold flag is set and it is returned.
        // The pointer stays good because the list does not change during the walk.
        if (!best) best = &r;
    }
    if (!best) return false;
    record = *best;
    return true;
}

} // namespace cad
