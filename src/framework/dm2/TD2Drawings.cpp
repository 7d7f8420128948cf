// TD2: drawings attached to records, converted for mailing into a text document with the
// plotted picture or into a PDF, the table texts of "Форма" drawings, and the plotted
// export pages of a CAD stand stored as its files. The CAD application, the PDF merge and
// the export pages come from the subsystems above through the hooks set at start-up.
#include "framework/dm2/TD2.h"

#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "framework/files/FileStore.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/office/TKWord.h"
#include "platform/settings/CommonFolders.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Empty until SetPdfMerger runs; ConvertDrawingToPdf refuses to work until then. Being a
// function-local static, it can be set from any start-up code.
TD2::PdfMerger& td2dwPdfMerger()
{
    static TD2::PdfMerger merger;
    return merger;
}

TD2::CadExportPagePrinter& td2dwPagePrinter()
{
    static TD2::CadExportPagePrinter printer;
    return printer;
}

// The CAD application of the settings; raises with the reason when there is none. A
// computer that never chose one has the settings' default engine.
std::unique_ptr<TACad> td2dwCad(const core::SettingsList& settings)
{
    const QString key = QStringLiteral("Програми: Cad - версія");
    // The default applies only when the key is absent; a key that is present with an empty value
    // is passed on as it is.
    const QString engine = settings.contains(key) ? settings.value(key) : QStringLiteral("Autodesk Autocad 2006");
    std::unique_ptr<TACad> cad = TCad::Create(engine);
    // Raising here lets the callers use the returned pointer without a check.
    if (!cad)
        throw VedError(QStringLiteral("Програму CAD \"") + engine +
                       QStringLiteral("\" не підключено: креслення не можна перетворити."));
    return cad;
}

// Collects what the CAD application reports, so that a failed step is told with its reason.
struct Td2dwCadErrors {
    QStringList texts;
    explicit Td2dwCadErrors(TACad& cad)
    {
        // The handler captures this, so the collector must stay at its address while the CAD
        // object can still report. It takes the place of any handler set before.
        cad.OnError = [this](const QString& text) { texts << text.trimmed(); };
    }
    [[noreturn]] void raise(const QString& fallback) const
    {
        // The fallback is used only when the CAD application reported nothing; several reports are
        // joined, one to a line.
        throw VedError(texts.isEmpty() ? fallback : texts.join(QStringLiteral("\r\n")));
    }
};

QString td2dwWithSuffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    // Only the last extension is cut: "/t/plan.v2.dwg" with ".pdf" gives "/t/plan.v2.pdf", and
    // with "_plot.ps" it gives "/t/plan.v2_plot.ps".
    return info.path() + QLatin1Char('/') + info.completeBaseName() + suffix;
}

// Ties the progress display to a scope: the destructor stops it on an exception too. With show
// false all three calls do nothing.
struct Td2dwProgress {
    bool on;
    Td2dwProgress(bool show, int steps) : on(show)
    {
        if (on) core::ProgressStart(steps, 0, 1);
    }
    void step()
    {
        if (on) core::ProgressStep();
    }
    ~Td2dwProgress()
    {
        if (on) core::ProgressStop();
    }
};

} // namespace

void TD2::SetPdfMerger(PdfMerger merger) { td2dwPdfMerger() = std::move(merger); }
void TD2::SetCadExportPagePrinter(CadExportPagePrinter printer) { td2dwPagePrinter() = std::move(printer); }

namespace {

// Kept apart from the stand printer though the type is the same, so each can be set on its own and
// td2dwExportPages can take either.
TD2::CadExportPagePrinter& td2dwIslandPagePrinter()
{
    static TD2::CadExportPagePrinter printer;
    return printer;
}

} // namespace

void TD2::SetCadIslandPagePrinter(CadExportPagePrinter printer) { td2dwIslandPagePrinter() = std::move(printer); }

// Works through the attachment rows and replaces both the bytes and the name of each converted
// drawing. A drawing that fails keeps its row unchanged, and one warning at the end lists such
// drawings with their reasons.
void TD2::ConvertDrawingAttachments(const QString& FileNameField, const QString& FileField, data::MemDataSet* Files,
                                    const core::SettingsList& Settings)
{
    if (!Files || !Files->isActive() || Files->isEmpty()) return;
    const int nameIndex = Files->fieldIndex(FileNameField);
    if (nameIndex < 0) return;
    QStringList names;
    for (int row = 0; row < Files->recordCount(); ++row) names << Files->value(row, nameIndex).toString();
    // Drawings are DWG files of the CAD programs, and the DXF files this program's own CAD
    // driver reads and plots.
    const QString joined = names.join(QLatin1Char(',')).toLower();
    // A quick way out when there are no drawings. It looks for the text anywhere in the names, so
    // "a.dwg.zip" gets past it, and the suffix test in the loop then skips that row.
    if (!joined.contains(QStringLiteral(".dwg")) && !joined.contains(QStringLiteral(".dxf"))) return;

    // The loop moves the current row, so the caller's position is kept and put back at the end.
    const int current = Files->recNo();
    QStringList kept;
    for (int row = 0; row < Files->recordCount(); ++row) {
        const QString name = Files->value(row, nameIndex).toString();
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix != QLatin1String("dwg") && suffix != QLatin1String("dxf")) continue;
        // value(row, ...) can read any row, but the blob methods below work on the current one.
        Files->setRecNo(row);
        const QString path = files::FileInFolder(core::GetSpecialFolder(core::sfProgramTemp), name);
        QString result;
        try {
            SaveBlobFieldToFile(Files, FileField, path);
            ConvertDrawing(path, Settings.value(QStringLiteral("Форма: Autocad сторінка")), Settings, result);
        } catch (const AbortError&) {
            // Caught ahead of VedError so that an abort ends the whole run and is not listed as
            // one failed drawing.
            throw;
        } catch (const VedError& e) {
            kept << name + QStringLiteral(": ") + e.text();
            continue;
        }
        // No conversion asked for, or none made: the drawing goes as it is.
        if (result.isEmpty()) continue;
        // This puts the row into edit mode; the new name is set in the same edit, and post() then
        // closes it with bytes and name matching, for example "plan.dwg" turned into "plan.pdf".
        LoadBlobFieldFromFile(Files, FileField, result);
        Files->setValue(FileNameField, QFileInfo(result).fileName());
        Files->post();
    }
    if (current >= 0 && current < Files->recordCount()) Files->setRecNo(current);
    if (!kept.isEmpty())
        core::messageDlg(QStringLiteral("Креслення не перетворено і буде передано як є:\r\n") + kept.join(QStringLiteral("\r\n")),
                         core::MsgKind::Warning, core::mbOK);
}

// Method "1" makes a Word document, "2" a PDF. With another value, or when the conversion returns
// false, ResultFile is not touched, so the caller must pass it in empty to recognise that nothing
// was made.
void TD2::ConvertDrawing(const QString& DrawingFile, const QString& Layout, const core::SettingsList& Settings,
                         QString& ResultFile)
{
    const QString method = Settings.value(QStringLiteral("Cad: Export Method")).trimmed();
    if (method == QLatin1String("1")) {
        const QString out = td2dwWithSuffix(DrawingFile, QStringLiteral(".doc"));
        if (ConvertDrawingToWordDoc(DrawingFile, Layout, Settings.value(QStringLiteral("Cad: BMP Plot Config")), out,
                                    Settings))
            ResultFile = out;
    } else if (method == QLatin1String("2")) {
        const QString out = td2dwWithSuffix(DrawingFile, QStringLiteral(".pdf"));
        if (ConvertDrawingToPdf(DrawingFile, Layout, Settings.value(QStringLiteral("Cad: Adobe PDF Plot Config")), out,
                                Settings))
            ResultFile = out;
    }
}

bool TD2::ConvertDrawingToWordDoc(const QString& DrawingFile, const QString& Layout, const QString& PlotConfig,
                                  const QString& OutFile, const core::SettingsList& Settings)
{
    const QString picture = td2dwWithSuffix(DrawingFile, QStringLiteral(".bmp"));
    // Handed to the plot call and afterwards to MergeFilesInWord, so the page is turned the way
    // the plot was.
    bool portrait = true;
    bool plotted = false;
    {
        // The inner scope releases the CAD object before Word is started.
        std::unique_ptr<TACad> cad = td2dwCad(Settings);
        Td2dwCadErrors errors(*cad);
        plotted = cad->PlotLayoutsToFile(DrawingFile, Layout, picture, PlotConfig, true, portrait);
        // A failure with a reported reason becomes an exception; one without a reason returns
        // false below, and the drawing goes as it is.
        if (!plotted && !errors.texts.isEmpty()) errors.raise(QString());
    }
    // The picture must really exist, even when the plot call reported success.
    if (!plotted || !QFileInfo::exists(picture)) return false;
    return MergeFilesInWord({picture}, OutFile, true, portrait, Settings);
}

bool TD2::ConvertDrawingToPdf(const QString& DrawingFile, const QString& Layout, const QString& PlotConfig,
                              const QString& OutFile, const core::SettingsList& Settings)
{
    const PdfMerger& merger = td2dwPdfMerger();
    // Checked first, so that no CAD application is started for a result that could not be merged.
    if (!merger) throw VedError(QStringLiteral("Перетворення креслень у PDF ще не підключено."));
    // Named apart from OutFile: a driver that writes no PostScript plots a PDF of the same
    // name with ".pdf", which must not be the merge's own target.
    const QString postScript = td2dwWithSuffix(DrawingFile, QStringLiteral("_plot.ps"));
    bool plotted = false;
    {
        std::unique_ptr<TACad> cad = td2dwCad(Settings);
        Td2dwCadErrors errors(*cad);
        if (!cad->OpenDrawing(DrawingFile)) errors.raise(QStringLiteral("Креслення ") + DrawingFile + QStringLiteral(" не відкрито."));
        bool upright = true;
        try {
            // The file name is empty because the drawing was already opened above.
            plotted = cad->PlotLayoutsToFile(QString(), Layout, postScript, PlotConfig, false, upright);
        } catch (...) {
            // The drawing is closed on an exception too, so it does not stay open in the CAD
            // application.
            cad->CloseDrawing(false, QString());
            throw;
        }
        cad->CloseDrawing(false, QString());
        // Raised only after the drawing is closed.
        if (!plotted && !errors.texts.isEmpty()) errors.raise(QString());
    }
    if (!plotted) return false;
    const QString pdfPlot = td2dwWithSuffix(postScript, QStringLiteral(".pdf"));
    // The PDF is taken only when there is no PostScript file: for "plan.dwg", "plan_plot.ps" goes
    // first and "plan_plot.pdf" stands in for it.
    const bool asPdf = !QFileInfo::exists(postScript) && QFileInfo::exists(pdfPlot);
    const bool merged = merger({asPdf ? pdfPlot : postScript}, OutFile);
    // Both possible plot files are removed whether or not the merge succeeded; removing one that
    // does not exist does no harm.
    QFile::remove(postScript);
    QFile::remove(pdfPlot);
    return merged;
}

bool TD2::MergeFilesInWord(const QStringList& Files, const QString& OutFile, bool Progress, bool Portrait,
                           const core::SettingsList& Settings)
{
    // The three extra steps are the new document, the page setup and the save, so a single picture
    // makes four.
    Td2dwProgress progress(Progress, int(Files.size()) + 3);
    office::TKWord word;
    word.Connect(office::TKWord::VersionFromText(Settings.value(QStringLiteral("Програми: Microsoft Word - версія"))));
    if (!word.NewDocument(QString())) throw VedError(QStringLiteral("Неможливо створити документ: ") + word.LastError());
    word.SetVisible(false);
    // Word's own error display is turned off because failures are raised from here with
    // LastError().
    word.SetShowErrors(false);
    progress.step();
    word.PageSetup(0, 0, 0, 0, 0, 0, 0, 0, 0, !Portrait);
    progress.step();
    for (const QString& file : Files) {
        if (!word.AddPicture(file)) {
            // The document is closed unsaved before the exception leaves, so no half-filled one
            // stays open in the hidden Word.
            word.CloseDocument(false);
            throw VedError(QStringLiteral("Неможливо вставити рисунок ") + file + QStringLiteral(": ") + word.LastError());
        }
        progress.step();
    }
    const bool saved = word.SaveAs(OutFile);
    progress.step();
    word.CloseDocument(false);
    word.Quit();
    // The result of the save is judged only now, so Word is closed and ended after a failed save
    // as well.
    if (!saved) throw VedError(QStringLiteral("Неможливо записати документ ") + OutFile + QStringLiteral(": ") + word.LastError());
    return true;
}

// The result does not tell whether the drawing could be read; PrintFormaDrawings relies on the
// ShowErrors setting of Cad for that.
bool TD2::ReadDrawingTables(TACad& Cad, const QString& DrawingFile, QStringList& Lines)
{
    Cad.OpenDrawing(DrawingFile);
    Cad.ReadTables(Lines, QStringLiteral("\t"), DrawingFile);
    Cad.CloseDrawing(false, QString());
    return true;
}

void TD2::PrintFormaDrawings(const QString& FormaKeys, QStringList& Lines, const core::SettingsList& Settings)
{
    // One CAD object serves all the keys, so the application is not created anew for each form.
    std::unique_ptr<TACad> cad = td2dwCad(Settings);
    // A drawing that cannot be read is told, and the others are still read.
    cad->ShowErrors = true;
    const QStringList keys = FormaKeys.split(QLatin1Char(','), Qt::SkipEmptyParts);
    Td2dwProgress progress(true, int(keys.size()));
    TD1& td1 = *D1;
    for (const QString& text : keys) {
        bool ok = false;
        const int key = text.trimmed().toInt(&ok);
        // Parts that are not whole numbers are passed over: "12, x, 15" reads forms 12 and 15.
        if (!ok) continue;
        auto q = td1.NewQuery();
        q->setSql(QStringLiteral("SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  ((TF_MASTER_TABLE="
                                 ":TF_MASTER_TABLE) AND  (TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID"));
        // A comparison with NULL is never true in SQL, so this turns off the first condition and
        // the rows are chosen by master table and key alone.
        q->setParam(QStringLiteral("TF_KEY_ID"), QVariant());
        q->setParam(QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("FORMA"));
        q->setParam(QStringLiteral("TF_MASTER_ID"), key);
        q->open();
        // The first attached drawing; other attachments (pictures, documents) are passed over.
        while (!q->eof()) {
            const QString name = q->field(QStringLiteral("TF_FILENAME")).asString();
            const QString suffix = QFileInfo(name).suffix().toLower();
            if (suffix == QLatin1String("dxf") || suffix == QLatin1String("dwg")) {
                // A copy of the user's own, gone as soon as its tables are read.
                const db::Field& blob = q->field(QStringLiteral("TF_FILE"));
                const QByteArray bytes = blob.isValid() && !blob.isNull() ? blob.asBytes() : QByteArray();
                if (bytes.isEmpty()) throw VedError(QStringLiteral("Файл відсутній!"));
                const QString path =
                    platform::WritePrivateCopy(core::GetSpecialFolder(core::sfProgramTemp), name, bytes);
                // The destructor removes the private copy when this block is left, by the break
                // below or by an exception from the reading.
                const struct Removed {
                    QString path;
                    ~Removed() { platform::RemovePrivateCopy(path); }
                } removed{path};
                // Marks where this drawing's lines begin, so the path is replaced only in the
                // lines it added.
                const qsizetype first = Lines.size();
                ReadDrawingTables(*cad, path, Lines);
                // The copy is gone once read: its line names the drawing as the form keeps it.
                for (qsizetype i = first; i < Lines.size(); ++i)
                    if (Lines[i].startsWith(path)) Lines[i].replace(0, path.size(), name);
                // One drawing per form is enough; the ordering of the query by file name decides
                // which comes first.
                break;
            }
            q->next();
        }
        q->close();
        progress.step();
    }
}

namespace {

// The pages of one stand or island stored as its files.
bool td2dwExportPages(TD2& d2, const TD2::CadExportPagePrinter& printer, const QString& Table, int ExportKey, int CadStandKey,
                      QStringList* stored)
{
    if (!printer) {
        core::messageDlg(QStringLiteral("Сторінки експорту стенду не створено: редактор планів ще не підключено."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    QStringList produced;
    // Without pages the method ends before the transaction, so the files stored earlier stay.
    if (!printer(ExportKey, CadStandKey, produced) || produced.isEmpty()) return false;
    // The pages take the places of the files an earlier run stored under the same names;
    // what the user attached to the stand (a contract, a photo) stays.
    struct RemoveProduced {
        const QStringList& files;
        // Runs after a commit and after an error alike, since the page files are needed only until
        // they are stored. It holds a reference, so the list must outlive it.
        ~RemoveProduced()
        {
            for (const QString& path : files) QFile::remove(path);
        }
    } removeProduced{produced};
    TD1& td1 = *D1;
    try {
        // The deletes and the new rows share one transaction; if storing a page fails, the
        // rollback brings the earlier files back.
        td1.StartWrite();
        for (const QString& path : produced) {
            // The bare file name identifies a page between runs: a new "p1.pdf" replaces the
            // stored "p1.pdf" of the same record and leaves other names alone.
            const QString name = QFileInfo(path).fileName();
            td1.ExecSqlParams(QStringLiteral("DELETE FROM TBL_FILES WHERE TF_MASTER_TABLE=:TF_MASTER_TABLE "
                                             "AND TF_MASTER_ID=:TF_MASTER_ID AND TF_FILENAME=:TF_FILENAME"),
                              {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"), QStringLiteral("TF_FILENAME")},
                              {Table, CadStandKey, name},
                              false);
            d2.StoreFileRow(path, name, Table, CadStandKey, QString());
        }
        td1.CommitWrite();
        // The names are handed out only after the commit, so the caller's list never holds a page
        // that was rolled back. They are added to what the list already has.
        if (stored)
            for (const QString& path : produced) *stored << QFileInfo(path).fileName();
    } catch (...) {
        // Nothing half-stored; the caller shows why.
        try {
            td1.RollbackWrite();
        } catch (const std::exception&) {
        }
        // The inner handler has swallowed a failing rollback, so what goes on to the caller is the
        // error that stopped the storing.
        throw;
    }
    return true;
}

} // namespace

bool TD2::ExportCadStandPages(int ExportKey, int CadStandKey, QStringList* stored)
{
    // The table name given here becomes the master table of the stored rows, which keeps stand and
    // island files with equal keys apart.
    return td2dwExportPages(*this, td2dwPagePrinter(), QStringLiteral("CAD_STAND"), ExportKey, CadStandKey, stored);
}

bool TD2::ExportCadIslandPages(int ExportKey, int CadIslandKey, QStringList* stored)
{
    // The island key takes the place of the stand key, both for the printer and as the master key
    // of the stored rows.
    return td2dwExportPages(*this, td2dwIslandPagePrinter(), QStringLiteral("CAD_ISLAND"), ExportKey, CadIslandKey,
                            stored);
}
