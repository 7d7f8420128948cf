/*
 * Carries a plan's data between the database, files on disk and the windows that show it. Drawings
 * are written as temporary copies or attached as rows of TBL_FILES; a drawing file can be read
 * back for its layer states or rendered with a configuration and the plan's items as a picture.
 * Output settings are kept per plan in the user's profile, and edited elements are saved in one
 * transaction. File questions go through a replaceable chooser, with Qt's dialogs as the fallback.
 * Database work other than the attachment goes through the global D1.
 */
#include "cad/editor/CadLayoutData.h"

#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/PlanDrawing.h"
#include "core/data/ConstUnit.h"
#include "core/session/DesktopFiles.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/db/Query.h"
#include "platform/settings/CommonFolders.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QPainter>
#include <QUrl>
#include <cmath>

namespace cad {

namespace {

LayoutFileChooser& layoutChooser()
{
    // A local static is built on first use, so a chooser can be set at any point of the start-up.
    // While it is empty, ChooseLayoutFile uses Qt's dialogs.
    static LayoutFileChooser c;
    return c;
}

} // namespace

QString PlainDrawingName(const QString& storedName)
{
    // Keeps the last part of a path in either slash style: "C:\plans\hall.dxf" gives "hall.dxf".
    // The backslashes are turned first because the cut is made at "/" only.
    QString name = storedName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // A name ending in a slash leaves nothing, and "." and ".." name folders, so these get a fixed
    // file name instead.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QStringLiteral("plan.dxf");
    return name;
}

QString WriteTemporaryDrawing(const QByteArray& bytes, const QString& storedName)
{
    // The program's own folder of this user's, emptied when the session ends: the copies
    // opened in other programs stay until then.
    return platform::WritePrivateCopy(core::GetSpecialFolder(core::sfProgramTemp), PlainDrawingName(storedName), bytes);
}

void RemoveTemporaryDrawing(const QString& path) { platform::RemovePrivateCopy(path); }

std::vector<TLayerState> ReadConfigLayers(const QByteArray& blob, const QString& configName)
{
    // A blob cut short would be split into records at the wrong length, so it is refused before
    // parsing. An empty blob passes the test, as 0 is a multiple of any record size.
    if (blob.size() % kLayerStateSize != 0)
        throw VedError(QStringLiteral("Конфігурація шарів \"") + configName +
                       QStringLiteral("\" пошкоджена: її довжина не кратна розміру запису шару."));
    return ReadLayerStates(blob);
}

namespace {

std::unique_ptr<DxfDrawing> readPlanDrawing(const QString& drawingFile)
{
    // Null stands for an empty name, a file that cannot be opened and a drawing that cannot be
    // parsed alike, so callers test the pointer and show no error of their own.
    if (drawingFile.isEmpty()) return nullptr;
    QFile file(drawingFile);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    try {
        return LoadDrawing(drawingFile, file.readAll());
    } catch (const DxfError&) {
        // The handler for AbortError has to stay ahead of the one for VedError: if it is a kind of
        // VedError, the later handler would otherwise turn the user's cancelling into a null
        // drawing.
        return nullptr;
    } catch (const AbortError&) {
        throw;   // the user gave up waiting for the office: no drawing is not the answer
    } catch (const VedError&) {
        return nullptr;
    }
}

TLayerState drawingLayerState(const DxfDrawing& d, const DxfRecord& layer)
{
    TLayerState s;
    s.Name = d.Text(layer, 2);
    // One number holds two facts: -3 is colour 3 on a layer turned off. Without the group the
    // layer is on with colour 7.
    const int aci = layer.integer(62, 7);
    s.Color = int(AciRgb(std::abs(aci)));
    s.Visible = aci >= 0;
    const int flags = layer.integer(70, 0);
    s.Frozen = flags & 1;
    s.Locked = flags & 4;
    s.Plottable = layer.integer(290, 1) != 0;
    const int weight = layer.integer(370, -3);
    // Hundredths of a millimetre become millimetres, 25 giving 0.25, and all negative special
    // codes are folded into -1.
    s.LineWeight = weight < 0 ? -1 : weight / 100.0;
    s.LineType = d.Text(layer, 6);
    return s;
}

void applyLayerStates(DxfDrawing& d, const std::vector<TLayerState>& layers)
{
    // Writes back visibility, frozen and locked only; colour, weight, line type and the plot flag
    // of a state leave the drawing as it is. States for layers the drawing lacks are skipped, and
    // layers without a state keep their own.
    for (const TLayerState& s : layers) {
        const int i = d.TableEntry("LAYER", s.Name);
        if (i < 0) continue;
        DxfRecord& layer = d.records[size_t(i)];
        // The sign is dropped first, so applying the same state twice gives the same result: a
        // hidden layer 3 is -3 both times.
        const int aci = std::abs(layer.integer(62, 7));
        layer.setInteger(62, s.Visible ? aci : -aci);
        // 5 is bits 1 and 4 together, frozen and locked. With flags 7 and only Frozen set, 7 & ~5
        // is 2, then 2 | 1 is 3: the other bit survives.
        int flags = layer.integer(70, 0) & ~5;
        if (s.Frozen) flags |= 1;
        if (s.Locked) flags |= 4;
        layer.setInteger(70, flags);
    }
}

} // namespace

std::vector<TLayerState> DrawingLayerStates(const QString& drawingFile)
{
    // A drawing that cannot be read gives an empty list, the same as one without layers.
    const auto d = readPlanDrawing(drawingFile);
    return d ? LayerStatesOf(*d) : std::vector<TLayerState>();
}

std::vector<TLayerState> LayerStatesOf(const DxfDrawing& d)
{
    std::vector<TLayerState> out;
    // The states keep the order of the LAYER table.
    for (int i : d.TableEntries("LAYER")) out.push_back(drawingLayerState(d, d.records[size_t(i)]));
    return out;
}

QPicture RenderCadConfigImage(const QString& drawingFile, const std::vector<TLayerState>& layers, int size,
                              const std::vector<TStandItem>* items, const std::vector<TStyleFont>* fonts,
                              const std::vector<TElementItem>* elements)
{
    QPicture picture;
    const auto d = readPlanDrawing(drawingFile);
    // An unreadable drawing, a size of 0 or less, or a drawing without extents further down gives
    // an empty picture, not an error.
    if (!d || size <= 0) return picture;
    // A null list and an empty one both count as nothing to add; the text styles go in before the
    // items and elements that may use them.
    const bool plan = (items && !items->empty()) || (fonts && !fonts->empty()) || (elements && !elements->empty());
    if (plan) AddPlanTextStyles(*d, fonts);
    bool drawn = true;
    if (items)
        for (TStandItem item : *items)
            if (item.Kind >= 1 && item.Kind <= 3 && !DrawPlanItem(*d, item, false)) {
                drawn = false;
                break;
            }
    if (drawn && elements)
        for (TElementItem element : *elements) DrawPlanElement(*d, element);
    // Applied after the items and elements, so that a layer they may have added gets its state
    // too, and before the extents are measured.
    applyLayerStates(*d, layers);
    const TDrawingBox box = DrawingExtents(*d);
    if (box.IsEmpty()) return picture;
    // Fixes the picture to the full square; otherwise its bounds would follow what was painted,
    // and the margins of a narrow plan would be lost.
    picture.setBoundingRect(QRect(0, 0, size, size));
    QPainter p(&picture);
    // Shown on black: the drawing's own colour is white there.
    PaintDrawing(p, *d, FitTransform(box, size, size), 100.0 / ScreenScale(), QByteArray(), qRgb(255, 255, 255));
    return picture;
}

void AttachCadLayoutFile(db::Query& q, int layoutKey, const QString& fileName, const QByteArray& bytes,
                         const QString& userName)
{
    // The key comes from the table's generator and the time from the server's clock, so neither is
    // a parameter. Nothing is committed here: the row belongs to whatever transaction the query
    // runs in.
    q.setSql(QStringLiteral("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, "
                            "TF_FILESIZE, TF_CHNG_DDATE, TF_NOTES, TF_FILE) VALUES (GEN_ID(TF_KEY_GEN, 1), "
                            ":TF_MASTER_TABLE, :TF_MASTER_ID, :TF_FILENAME, :TF_FILESIZE, CURRENT_TIMESTAMP, "
                            ":TF_NOTES, :TF_FILE)"));
    // The table name and the key together tie the file to its plan; there is no column for the
    // plan alone.
    q.setParam(QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("CAD_LAYOUT"));
    q.setParam(QStringLiteral("TF_MASTER_ID"), layoutKey);
    q.setParam(QStringLiteral("TF_FILENAME"), PlainDrawingName(fileName));
    // Whole kilobytes, none below one, as every stored file keeps its size.
    if (bytes.size() >= 1024) q.setParam(QStringLiteral("TF_FILESIZE"), int(bytes.size() / 1024));
    else q.setParamNull(QStringLiteral("TF_FILESIZE"));
    // The user's name goes into the notes, cut to 100 characters. On the size above: 1023 bytes
    // leave it null, 2047 bytes give 1.
    q.setParam(QStringLiteral("TF_NOTES"), userName.left(100));
    q.setParamBlob(QStringLiteral("TF_FILE"), bytes);
    q.exec();
}

namespace {

const QString kOutputSection = QStringLiteral("CAD значення");

QString outputKey(int layoutId, const char* name)
{
    // Puts the plan's key in front, so every plan has its own values in the one section: plan 12
    // with "CadLastPrintSizeId" gives "L12-CadLastPrintSizeId".
    return QLatin1Char('L') + QString::number(layoutId) + QLatin1Char('-') + QLatin1String(name);
}

} // namespace

void LoadCadOutputSettings(int layoutId, TCadDrawSettings& s)
{
    // Without D1 or a profile the readers below return their defaults, so the settings are filled
    // in either way.
    const MemIniFile* ini = D1 ? D1->ProfileIni() : nullptr;
    const auto i = [&](const char* name, int def) { return ini ? ini->ReadInteger(kOutputSection, outputKey(layoutId, name), def) : def; };
    const auto b = [&](const char* name, bool def) { return ini ? ini->ReadBool(kOutputSection, outputKey(layoutId, name), def) : def; };
    const auto t = [&](const char* name, const QString& def) {
        return ini ? ini->ReadString(kOutputSection, outputKey(layoutId, name), def) : def;
    };
    s.IsUseNullWidth = b("CadLastIsUseNullWidth", true);
    s.IsShowLWeight = b("CadLastIsShowLWeight", true);
    s.Export.Name = QStringLiteral("export");
    s.Export.FormatId = i("CadLastExportFormatId", 10);
    s.Export.SizeId = i("CadLastExportSizeId", 3);
    s.Export.ZoneId = i("CadLastExportZoneId", -2);
    s.Export.ConfigId = i("CadLastExportConfigId", -1);
    s.Export.ColorMode = i("CadLastExportColorModeId", 1);
    s.Export.PageName = t("CadLastExportPageNameId", QStringLiteral("Model"));
    // A desktop folder the computer lacks would fail the first export: a folder that exists.
    s.Export.FileName = t("CadLastExportFileName", QDir(core::UserFilesFolder()).filePath(QStringLiteral("export")));
    s.Print.Name = QStringLiteral("print");
    s.Print.FormatId = i("CadLastPrintFormatId", 2);
    s.Print.SizeId = i("CadLastPrintSizeId", 3);
    s.Print.ZoneId = i("CadLastPrintZoneId", -2);
    s.Print.ConfigId = i("CadLastPrintConfigId", -1);
    s.Print.ColorMode = i("CadLastPrintColorModeId", 2);
    s.Print.PageName = t("CadLastPrintPageNameId", QStringLiteral("Model"));
    s.Print.PrinterIndex = i("CadLastPrinterIndex", 0);
    // These two do not come from the profile; each load sets them anew.
    s.EditorLayers = QStringLiteral("_red_line");
    s.EditorTextStyles.clear();
}

void SaveCadOutputSettings(int layoutId, const TCadDrawSettings& s)
{
    MemIniFile* ini = D1 ? D1->ProfileIni() : nullptr;
    // Without a profile the settings are dropped silently.
    if (!ini) return;
    const auto i = [&](const char* name, int v) { ini->WriteInteger(kOutputSection, outputKey(layoutId, name), v); };
    const auto b = [&](const char* name, bool v) { ini->WriteBool(kOutputSection, outputKey(layoutId, name), v); };
    const auto t = [&](const char* name, const QString& v) { ini->WriteString(kOutputSection, outputKey(layoutId, name), v); };
    // The key names have to match those of LoadCadOutputSettings to the letter; a value under
    // another name is not found there and the default comes back.
    b("CadLastIsUseNullWidth", s.IsUseNullWidth);
    b("CadLastIsShowLWeight", s.IsShowLWeight);
    i("CadLastExportFormatId", s.Export.FormatId);
    i("CadLastExportSizeId", s.Export.SizeId);
    i("CadLastExportZoneId", s.Export.ZoneId);
    i("CadLastExportConfigId", s.Export.ConfigId);
    i("CadLastExportColorModeId", s.Export.ColorMode);
    t("CadLastExportPageNameId", s.Export.PageName);
    i("CadLastPrintFormatId", s.Print.FormatId);
    i("CadLastPrintSizeId", s.Print.SizeId);
    i("CadLastPrintZoneId", s.Print.ZoneId);
    i("CadLastPrintConfigId", s.Print.ConfigId);
    i("CadLastPrintColorModeId", s.Print.ColorMode);
    t("CadLastPrintPageNameId", s.Print.PageName);
    i("CadLastPrinterIndex", s.Print.PrinterIndex);
    ini->UpdateFile();
}

bool SaveCadElements(int layoutId, std::vector<TElementItem>& elements)
{
    // Paired by position with the values list below, 14 of each, so a new column goes into both at
    // the same place. CEL_KEY_ID is absent: updates and deletes pass it as the key.
    const QStringList names{QStringLiteral("CEL_LAYOUT_ID"), QStringLiteral("CEL_ELEMENTCODE"), QStringLiteral("CEL_TEXT"),
                            QStringLiteral("CEL_ROTATION"),  QStringLiteral("CEL_VERTEXLIST"),  QStringLiteral("CEL_RADIUS"),
                            QStringLiteral("CEL_LAYER"),     QStringLiteral("CEL_COLORCODE"),   QStringLiteral("CEL_LTYPE"),
                            QStringLiteral("CEL_LWEIGHT"),   QStringLiteral("CEL_TEXTSTYLE"),   QStringLiteral("CEL_TEXTHEIGHT"),
                            QStringLiteral("CEL_NOTES"),     QStringLiteral("CEL_USERNAME")};
    // Stands outside the try, so a failure to start is not followed by a rollback of a transaction
    // that never began.
    D1->StartWrite();
    try {
        for (TElementItem& e : elements) {
            // State says what to do with the element: 1 inserts, 2 updates, 3 deletes, and others
            // are skipped as having nothing to write. The states themselves are not changed here.
            if (e.State < 1 || e.State > 3) continue;
            const QVariantList key{e.Id};
            if (e.State == 3) {
                D1->DeleteRecord(QStringLiteral("CAD_ELEMENT"), {QStringLiteral("CEL_KEY_ID")}, key, false, false);
                continue;
            }
            // Only a new element is stamped with this computer's name; an update writes back the
            // name it already carries.
            if (e.State == 1) e.UserName = TD1::GetComputerName();
            const QVariantList values{layoutId,     e.ElementCode, e.Text,       e.Rotation,  e.Vertices,
                                      e.Radius,     e.Layer,       e.ColorCode,  e.LineType,  e.LineWeight,
                                      e.TextStyle,  e.TextHeight,  e.Notes,      e.UserName};
            const bool ok = e.State == 1
                                ? D1->InsertRecord(QStringLiteral("CAD_ELEMENT"), names, values, false)
                                : D1->UpdateRecord(QStringLiteral("CAD_ELEMENT"), {QStringLiteral("CEL_KEY_ID")}, key,
                                                   names, values, false, false);
            // Turns a false result into an exception, so it takes the same way out as a database
            // error and undoes the elements already written.
            if (!ok) throw VedError(QStringLiteral("CAD_ELEMENT"));
        }
        D1->CommitWrite();
        return true;
    } catch (const VedError& e) {
        // The database's own words: the elements stay in the window's list, nothing is written.
        D1->RollbackWrite();
        // Shown after the rollback, so the transaction is not held open while the message waits
        // for an answer.
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOKOnly);
        return false;
    } catch (...) {
        // Other exceptions also undo the writes, but they go on to the caller without a message
        // here.
        D1->RollbackWrite();
        throw;
    }
}

// An empty function brings Qt's own dialogs back.
void SetLayoutFileChooser(LayoutFileChooser c) { layoutChooser() = std::move(c); }

namespace {

// A dialog starts in a folder that exists: a proposal in a folder the computer lacks (a
// desktop folder of another system) moves to the user's files folder, keeping its name.
QString existingStart(const QString& proposed)
{
    // An existing folder is kept as it is, and this is tested before the trailing slash, which
    // then marks a folder that is missing. A file in a missing folder keeps its name:
    // "D:/old/plan.dxf" becomes plan.dxf in the user's folder. A bare name counts as lying in the
    // current folder and stays.
    if (proposed.isEmpty()) return core::UserFilesFolder();
    const QFileInfo info(proposed);
    if (info.isDir()) return proposed;
    if (proposed.endsWith(QLatin1Char('/'))) return core::UserFilesFolder();
    return info.dir().exists() ? proposed : QDir(core::UserFilesFolder()).filePath(info.fileName());
}

} // namespace

QString ChooseLayoutFile(const QString& title, const QString& filter, const QString& given, bool forSaving)
{
    // The chooser set by SetLayoutFileChooser gets the corrected proposal as well, so both ways
    // start from the same place. Qt's dialogs return an empty string when cancelled.
    const QString proposed = existingStart(given);
    if (layoutChooser()) return layoutChooser()(title, filter, proposed, forSaving);
    if (forSaving) return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, proposed, filter);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, proposed, filter);
}

bool OpenDrawingWithDesktop(const QString& file) { return core::OpenFileWithDesktop(file); }

} // namespace cad
