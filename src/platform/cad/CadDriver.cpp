/*
 * Holds one open DXF drawing in memory and performs file, plotting, layout, text and title
 * operations directly on its records. NewDrawing and OpenDrawing drop the current drawing, load
 * the next one, then set its path, names and active layout and notify the window; the other
 * operations need a drawing and answer their failure value without one. The window, error dialog,
 * plotter and printer are reached through process-wide hooks that other code installs. DxfError
 * from file work becomes a reported text and false, while a missing plotter or printer raises
 * VedError.
 */
#include "platform/cad/CadDriver.h"

#include "platform/cad/DxfDrawing.h"
#include "platform/cad/DxfEntities.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>

namespace cad {

namespace {

std::function<void(const QString&)>& cadErrorDialog()
{
    static std::function<void(const QString&)> dialog;
    return dialog;
}

// QuotedStr: the text in single quotes, embedded quotes doubled.
QString quoted(const QString& text)
{
    QString s = text;
    // For example, a'b comes out as 'a''b'.
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// A CAD field code that displays the drawing's title property, the one SetTitleVariable writes. It
// is constant text, so TitleFieldCode answers it without an open drawing.
const char kTitleFieldCode[] = "%<\\AcVar Title \\f \"%tc4\">%";

// A failure inside an operation, reported with the operation's own text.
struct CadFailure {};

CadWindowFactory& cadWindowFactory()
{
    static CadWindowFactory factory;
    return factory;
}

} // namespace

void SetCadWindowFactory(CadWindowFactory factory) { cadWindowFactory() = std::move(factory); }

void SetCadErrorDialog(std::function<void(const QString&)> dialog) { cadErrorDialog() = std::move(dialog); }

TACad_Vedarii::TACad_Vedarii()
{
    ZoomHeight = 20000.0;
    ShowErrors = false;
    // Passing false makes no window, so a driver can be created before any window factory is
    // installed.
    SetVisible(false);
}

TACad_Vedarii::~TACad_Vedarii()
{
    // Closed without saving; nothing to quit in-process.
    m_window.reset();
    // Goes after the window, which was handed a reference to this driver and could still ask it
    // for the drawing while being destroyed.
    m_drawing.reset();
}

void TACad_Vedarii::ReportError(const QString& text)
{
    // OnError and the dialog get the same text, with a line break in front. OnError is called
    // whatever ShowErrors says; the dialog needs both the flag and an installed function.
    const QString message = QStringLiteral("\r\n") + text;
    if (OnError) OnError(message);
    if (ShowErrors && cadErrorDialog()) cadErrorDialog()(message);
}

void TACad_Vedarii::RememberLastFileName(const QString& name)
{
    if (name != m_fileNameLast) m_fileNameLast = name;
}

void TACad_Vedarii::DropDrawing()
{
    // The drawing a new one replaces is closed without saving; its name becomes the last one.
    RememberLastFileName(m_fileNameLoaded);
    m_drawing.reset();
    m_path.clear();
    m_activeLayout.clear();
    m_fileNameLoaded.clear();
    m_focus.clear();
    // Comes last, so a window that asks for Drawing() here gets null and finds the path, layout
    // and focus already cleared.
    Changed();
}

void TACad_Vedarii::Changed()
{
    if (m_window) m_window->DrawingChanged();
}

void TACad_Vedarii::SetVisible(bool Value)
{
    m_visible = Value;
    // The window is made at the first showing and kept; hiding it later only calls
    // SetShown(false). Without a factory the flag still changes and the driver works with no
    // window.
    if (Value && !m_window && cadWindowFactory()) m_window = cadWindowFactory()(*this);
    if (m_window) m_window->SetShown(Value);
}

bool TACad_Vedarii::NewDrawing(const QString& FileName)
{
    // The folder must exist already. A bare name such as plan.dxf has the folder ".", the current
    // one, and passes; an empty name would resolve to that folder too, so it is refused
    // separately. The drawing already open stays untouched by this refusal.
    if (!QDir(QFileInfo(FileName).path()).exists() || FileName.isEmpty()) return false;
    const QString previous = m_fileNameLoaded;
    if (m_drawing) DropDrawing();
    try {
        m_drawing = DxfDrawing::CreateNew();
        m_drawing->Save(FileName);
    } catch (const DxfError&) {
        // CreateNew may have succeeded before Save threw. Dropping the result keeps the rule that
        // a drawing in m_drawing also has a path and a loaded name.
        m_drawing.reset();
        ReportError(QStringLiteral("Помилка при створенні файлу ") + quoted(FileName));
        return false;
    }
    m_path = FileName;
    m_activeLayout = QStringLiteral("Model");
    RememberLastFileName(previous);
    m_fileNameLoaded = FileName;
    Changed();
    return true;
}

bool TACad_Vedarii::OpenDrawing(const QString& FileName)
{
    // A missing file or a folder is refused before the current drawing is dropped, with no error
    // text; a file that exists but cannot be read is reported below.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) return false;
    const QString previous = m_fileNameLoaded;
    if (m_drawing) DropDrawing();
    try {
        m_drawing = DxfDrawing::Load(FileName);
    } catch (const DxfError&) {
        // The previous drawing is gone by now and the throw came before the assignment, so no
        // drawing is open after this failure.
        ReportError(QStringLiteral("Помилка при відкритті файлу ") + quoted(FileName));
        return false;
    }
    m_path = FileName;
    m_activeLayout = QStringLiteral("Model");
    RememberLastFileName(previous);
    m_fileNameLoaded = FileName;
    Changed();
    return true;
}

bool TACad_Vedarii::SaveDrawing(const QString& FileName)
{
    if (!m_drawing) return false;
    try {
        if (!FileName.isEmpty() && FileName != m_fileNameLoaded) {
            // Saving comes before the names change: if it throws, m_path and m_fileNameLoaded
            // still describe the file used before, and a later save with an empty name goes there.
            m_drawing->Save(FileName);
            m_path = FileName;
            RememberLastFileName(m_fileNameLoaded);
            m_fileNameLoaded = FileName;
        } else {
            m_drawing->Save(m_path);
        }
    } catch (const DxfError&) {
        ReportError(QStringLiteral("Помилка при запису файлу ") + quoted(FileName));
        return false;
    }
    return true;
}

bool TACad_Vedarii::CloseDrawing(bool SaveChanges, const QString& FileName)
{
    if (!m_drawing) return false;
    // The name passed in, rather than the one the drawing was opened under, is what
    // RememberLastFileName records further down.
    m_fileNameLoaded = FileName;
    bool ok = true;
    if (SaveChanges) {
        try {
            m_drawing->Save(FileName.isEmpty() ? m_path : FileName);
        } catch (const DxfError&) {
            ReportError(QStringLiteral("Помилка при запису файлу ") + quoted(FileName));
            // A failed save does not stop the closing: the drawing and its unsaved changes are
            // dropped below, and the caller learns of it from the false answer.
            ok = false;
        }
    }
    m_drawing.reset();
    m_path.clear();
    m_activeLayout.clear();
    RememberLastFileName(m_fileNameLoaded);
    m_fileNameLoaded.clear();
    m_focus.clear();
    Changed();
    return ok;
}

// --- printing and plotting, through the renderer the plan editor installs ---

namespace {

SheetPlotter& sheetPlotter()
{
    static SheetPlotter plotter;
    return plotter;
}

SheetPrinter& sheetPrinter()
{
    static SheetPrinter printer;
    return printer;
}

// Closes the drawing on the way out when the caller asked for it, also after a failure.
struct CloseAfterScope {
    TACad_Vedarii& cad;
    bool close;
    ~CloseAfterScope()
    {
        if (close) cad.CloseDrawing(false, QString());
    }
};

QString plotterMissingText()
{
    return QStringLiteral("Друк креслень у цій збірці програми не підключено.");
}

} // namespace

void SetSheetPlotters(SheetPlotter plotter, SheetPrinter printer)
{
    // Both hooks are replaced together. An empty function counts as not installed and makes the
    // matching operation throw VedError.
    sheetPlotter() = std::move(plotter);
    sheetPrinter() = std::move(printer);
}

LayoutSheet TACad_Vedarii::SheetOf(int layout) const
{
    LayoutSheet sheet;
    sheet.name = m_drawing->LayoutName(layout);
    const DxfRecord& r = m_drawing->records[size_t(layout)];
    bool inLayout = false;
    for (const DxfGroup& g : r.groups) {
        // Group 100 opens a new subclass section, and 330 also occurs outside AcDbLayout, for
        // instance as the record's owner near its start. The flag goes up at the AcDbLayout marker
        // and down at the next different one, so a 330 elsewhere is not taken for the block
        // record.
        if (g.code == 100) inLayout = g.value == "AcDbLayout";
        else if (inLayout && g.code == 330) sheet.blockRecord = g.value.trimmed();
    }
    if (sheet.name == QLatin1String("Model")) {
        // Model space goes out as the temporary plot configuration of the CAD programs
        // had it: A4, fitted, not rotated; nothing of it is left in the drawing.
        sheet.blockRecord = m_drawing->ModelSpace();
        sheet.pageMm = QSizeF(210, 297);
        return sheet;
    }
    double w = r.number(44), h = r.number(45);
    // If either size is not positive, both are replaced by A4, so a page never mixes a stored side
    // with a default one.
    if (w <= 0 || h <= 0) w = 210, h = 297;
    const int rotation = r.integer(73);
    // Rotations 1 and 3 are quarter turns and swap the sides: a 420 x 297 page with rotation 1
    // lies as 297 x 420. Rotations 0 and 2 keep them.
    sheet.pageMm = rotation == 1 || rotation == 3 ? QSizeF(h, w) : QSizeF(w, h);
    return sheet;
}

bool TACad_Vedarii::PrintLayouts(const QString& FileName, const QStringList& Layouts, const QString& PrinterName,
                                 bool CloseAfter)
{
    if (!m_drawing || !FileName.isEmpty()) OpenDrawing(FileName);
    if (!m_drawing) return false;
    // Set up once a drawing is known to be open; from here each way out, the VedError below
    // included, closes it if the caller asked.
    CloseAfterScope closing{*this, CloseAfter};
    QList<LayoutSheet> sheets;
    QStringList found;
    for (int layout : m_drawing->Layouts()) {
        const QString name = m_drawing->LayoutName(layout);
        for (const QString& wanted : Layouts) {
            // Names match whatever their case. The outer loop runs over the drawing's layouts, so
            // sheets print in the drawing's order rather than the requested one, and the break
            // lets a layout in once at most.
            if (wanted.isEmpty() || QString::localeAwareCompare(wanted.toLower(), name.toLower()) != 0) continue;
            sheets << SheetOf(layout);
            found << wanted;
            break;
        }
    }
    QStringList missing;
    for (const QString& wanted : Layouts)
        if (!wanted.isEmpty() && !found.contains(wanted)) missing << wanted;
    if (!missing.isEmpty())
        ReportError(QStringLiteral("У кресленні ") + quoted(m_fileNameLoaded) + QStringLiteral(" немає аркуша ") +
                    missing.join(QStringLiteral(", ")));
    // Missing names were reported above but do not hold back the sheets that were found; the
    // answer is false only when there is nothing to print.
    if (sheets.isEmpty()) return false;
    if (!sheetPrinter()) throw VedError(plotterMissingText());
    sheetPrinter()(*m_drawing, sheets, PrinterName, QFileInfo(m_fileNameLoaded).completeBaseName());
    return true;
}

bool TACad_Vedarii::PlotLayoutsToFile(const QString& FileName, const QString& LayoutName, const QString& PlotFileName,
                                      const QString&, bool CloseAfter, bool& IsUpright)
{
    if (!m_drawing || !FileName.isEmpty()) OpenDrawing(FileName);
    if (!m_drawing) return false;
    CloseAfterScope closing{*this, CloseAfter};
    int layout = -1;
    // The name must match exactly here, including case, unlike in PrintLayouts.
    for (int i : m_drawing->Layouts())
        if (m_drawing->LayoutName(i) == LayoutName) {
            layout = i;
            break;
        }
    if (layout < 0) {
        ReportError(QStringLiteral("У кресленні ") + quoted(m_fileNameLoaded) + QStringLiteral(" немає аркуша ") +
                    quoted(LayoutName));
        return false;
    }
    // Model space is plotted unrotated on A4 upright, whatever its layout says.
    const int rotation = LayoutName == QLatin1String("Model") ? 0 : m_drawing->records[size_t(layout)].integer(73);
    // Set before plotting and only once the layout is found; on an earlier return the caller's
    // variable keeps its value.
    IsUpright = rotation == 0 || rotation == 2;
    // No PostScript is written here: a PostScript plot becomes a PDF of the same name.
    QString target = PlotFileName;
    // For example, out/A1.PS is written as out/A1.pdf, so a caller that asked for .ps must look
    // for the .pdf file.
    if (QFileInfo(target).suffix().compare(QStringLiteral("ps"), Qt::CaseInsensitive) == 0)
        target = QFileInfo(target).path() + QLatin1Char('/') + QFileInfo(target).completeBaseName() +
                 QStringLiteral(".pdf");
    if (!sheetPlotter()) throw VedError(plotterMissingText());
    sheetPlotter()(*m_drawing, SheetOf(layout), target);
    return true;
}

// Blocks, attributes, hatches, texts, layers and the sheet viewports: CadDriverStands.cpp.

// --- layouts, viewports, tables, texts and the title ---

void TACad_Vedarii::ReadLayouts(QStringList& Names)
{
    // Names are added to what the list already holds; it is not cleared.
    if (!m_drawing) return;
    for (int i : m_drawing->Layouts()) Names << m_drawing->LayoutName(i);
}

bool TACad_Vedarii::FindLayout(const QString& Name)
{
    if (!m_drawing) return false;
    QStringList names;
    ReadLayouts(names);
    return names.contains(Name, Qt::CaseInsensitive);
}

bool TACad_Vedarii::ActivateLayout(const QString& Name)
{
    if (!m_drawing) return false;
    // An unknown name leaves the active layout as it was and still answers true: the result only
    // tells that a drawing is open.
    if (FindLayout(Name)) {
        const int layout = m_drawing->FindLayout(Name);
        // The drawing's own spelling is kept instead of the caller's, because ZoomExtents compares
        // the active layout with "Model" exactly.
        m_activeLayout = m_drawing->LayoutName(layout);
    }
    return true;
}

namespace {

// The block record of a layout: the 330 that follows its AcDbLayout marker.
QByteArray layoutBlockRecord(const DxfDrawing& d, int layout)
{
    const DxfRecord& r = d.records[size_t(layout)];
    bool inLayout = false;
    for (const DxfGroup& g : r.groups) {
        if (g.code == 100) inLayout = g.value == "AcDbLayout";
        else if (inLayout && g.code == 330) return g.value.trimmed();
    }
    return {};
}

} // namespace

bool TACad_Vedarii::ReadViewports(const QString& LayoutName, QStringList& Handles)
{
    if (!m_drawing) return false;
    const int layout = m_drawing->FindLayout(LayoutName);
    if (layout < 0) {
        ReportError(QStringLiteral("Помилка зчитування видових екранів"));
        return false;
    }
    // Reading the viewports also makes this layout the active one. The handles found are added to
    // the caller's list.
    m_activeLayout = m_drawing->LayoutName(layout);
    for (int i : m_drawing->EntitiesOf(layoutBlockRecord(*m_drawing, layout)))
        if (m_drawing->records[size_t(i)].isType("VIEWPORT"))
            Handles << QString::fromLatin1(m_drawing->records[size_t(i)].handle());
    return true;
}

bool TACad_Vedarii::ReadTables(QStringList& Lines, const QString& Separator, const QString& Prefix)
{
    if (!m_drawing) return false;
    // One line: the prefix, then every cell of every table column by column, each cell
    // after a separator; tables follow each other without running together.
    QString text = Prefix + Separator;
    QStringList cells;
    for (int i : m_drawing->EntitiesOf(m_drawing->ModelSpace())) {
        const DxfRecord& r = m_drawing->records[size_t(i)];
        if (!r.isType("ACAD_TABLE")) continue;
        const TableCells table = ReadTableCells(*m_drawing, r);
        for (int column = 0; column < table.columns; ++column)
            for (int row = 0; row < table.rows; ++row) cells << table.text(row, column);
    }
    // With prefix P, separator ; and one table whose rows are a b and c d, the line is P;a;c;b;d.
    // Without tables it is P; and is still added.
    text += cells.join(Separator);
    Lines << text;
    return true;
}

void TACad_Vedarii::ReplaceTextInSpace(const QString& FromText, const QString& ToText, const QByteArray& blockRecord)
{
    for (int i : m_drawing->EntitiesOf(blockRecord)) {
        DxfRecord& r = m_drawing->records[size_t(i)];
        // Only tables, multiline texts and single-line texts are changed; other entities, block
        // references with their attributes among them, are passed over. The search is
        // case-sensitive, and a text without a match is not written back.
        const QByteArray type = r.type().toLower();
        if (type == "acad_table") {
            const TableCells table = ReadTableCells(*m_drawing, r);
            for (int column = 0; column < table.columns; ++column)
                for (int row = 0; row < table.rows; ++row) {
                    QString cell = table.text(row, column);
                    if (!cell.contains(FromText)) continue;
                    SetTableCellText(*m_drawing, r, row, column, cell.replace(FromText, ToText));
                }
        } else if (type == "mtext") {
            // Read and written through helpers instead of group 1 alone, because DXF spreads a
            // long multiline text over several groups.
            QString text = MTextString(*m_drawing, r);
            if (text.contains(FromText)) SetMTextString(*m_drawing, r, text.replace(FromText, ToText));
        } else if (type == "text") {
            QString text = m_drawing->Text(r, 1);
            if (text.contains(FromText)) m_drawing->SetText(r, 1, text.replace(FromText, ToText));
        }
    }
}

bool TACad_Vedarii::ReplaceText(const QString& FromText, const QString& ToText, bool InModelSpace, bool InLayouts)
{
    if (!m_drawing) return false;
    // Every string contains the empty one, so without this exit each text would be rewritten with
    // ToText inserted throughout.
    if (FromText.isEmpty()) return true;
    if (InModelSpace) ReplaceTextInSpace(FromText, ToText, m_drawing->ModelSpace());
    if (InLayouts) {
        QStringList names;
        ReadLayouts(names);
        for (const QString& name : names) {
            ActivateLayout(name);
            const int layout = m_drawing->FindLayout(name);
            // Model space belongs to InModelSpace alone. Taking it here as well would replace
            // twice when both flags are set: A to AA would turn one A into AAAA. The loop leaves
            // the last layout of the list active.
            if (layout >= 0 && name.compare(QStringLiteral("Model"), Qt::CaseInsensitive) != 0)
                ReplaceTextInSpace(FromText, ToText, layoutBlockRecord(*m_drawing, layout));
        }
    }
    return true;
}

namespace {

// The drawing's properties as the CAD programs keep them in DXF: the XRECORD "DWGPROPS"
// of the named-object dictionary, the title in group 2.
int drawingProperties(DxfDrawing& d, bool create)
{
    const int root = d.RootDictionary();
    if (root < 0) return -1;
    const int found = d.FindHandle(d.DictionaryEntry(root, QStringLiteral("DWGPROPS")));
    // Without create, a missing record is simply answered with a negative index; SetTitleVariable
    // passes true and gets a new one.
    if (found >= 0 || !create) return found;
    DxfRecord x(QByteArray("XRECORD"));
    x.add(100, "AcDbXrecord");
    x.add(280, "1");
    x.add(1, "DWGPROPS COOKIE");
    for (int code : {2, 3, 4, 6, 7, 8, 9}) x.add(code, "");
    // Copied before AddObject adds to the records, so the new object's owner does not depend on an
    // index or reference taken earlier; the root dictionary is likewise looked up again
    // afterwards.
    const QByteArray rootHandle = d.records[size_t(root)].handle();
    const int at = d.AddObject(std::move(x), rootHandle);
    d.AddDictionaryEntry(d.RootDictionary(), QStringLiteral("DWGPROPS"), d.records[size_t(at)].handle());
    return d.FindHandle(d.records[size_t(at)].handle());
}

} // namespace

bool TACad_Vedarii::SetTitleVariable(const QString& Value)
{
    if (!m_drawing) return false;
    const int props = drawingProperties(*m_drawing, true);
    if (props < 0) {
        ReportError(QStringLiteral("Помилка встановлення змінної ") + QString::fromLatin1(kTitleFieldCode));
        return false;
    }
    DxfRecord& r = m_drawing->records[size_t(props)];
    const int cookie = r.indexOf(1);
    // The search for group 2 starts at the cookie in group 1, or at the start of the record when
    // there is none.
    const int title = r.indexOf(2, std::max(cookie, 0));
    // A missing title goes right behind the cookie, so a cookie at index 5 puts it at 6; without a
    // cookie it goes to the end. Either way the change stays in memory until the drawing is saved.
    if (title < 0)
        r.insert(cookie < 0 ? int(r.groups.size()) : cookie + 1, 2, m_drawing->Encode(Value));
    else
        r.groups[size_t(title)].value = m_drawing->Encode(Value);
    return true;
}

QString TACad_Vedarii::GetTitleVariable()
{
    return m_drawing ? m_drawing->TitleProperty() : QString();
}

QString TACad_Vedarii::TitleFieldCode() { return QString::fromLatin1(kTitleFieldCode); }

bool TACad_Vedarii::ZoomExtents()
{
    if (!m_drawing) {
        ReportError(QStringLiteral("Помилка при операції відображення."));
        return false;
    }
    // ActivateLayout, ReadViewports and ReplaceText can leave a sheet active; this makes model
    // space current again.
    if (m_activeLayout != QLatin1String("Model")) ActivateLayout(QStringLiteral("Model"));
    return true;
}

} // namespace cad
