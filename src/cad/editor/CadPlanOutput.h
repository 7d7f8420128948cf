#pragma once
// The output of a plan: the code tables of export formats, sizes and colour modes with their
// lookups and list fillers (shared by the plan window and the export dialogs), unique
// output names, the printer's paper of a size, layer profiles taken and applied, zone
// rectangles, and one export or print job (TExportItem) carried out on a drawing.
#include "cad/editor/PlanRecords.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

class QImage;
class QPrinter;
class QSize;

namespace cad {

class DxfDrawing;

struct CodeItem {
    QString caption;
    int code = 0;
};

// Positions (from 0) of a code in its table; -1 when the code is not there.
int ExportFormatIndex(int code);
int SizeIndex(int code);
int ColorModeIndex(int code);
// The drawing mode of a colour-mode position: 1 black and white, 2 greys, 0 normal.
int DrawModeOfColorMode(int position);

QString ExportFormatCaption(int position);
QString ExportFormatExtension(int position);
int ExportFormatNullWidth(int position);
int ExportFormatCode(int position);
QString SizeCaption(int position);
double SizeShortSide(int position);
int SizeCode(int position);

// The captions with their codes: the formats of the positions given (all when empty), the
// sizes, the colour modes.
QList<CodeItem> FormatList(const QSet<int>& positions = {});
QList<CodeItem> SizeList();
QList<CodeItem> ColorModeList();
// The index of the first item of the code; 0 when none.
int IndexOfCode(const QList<CodeItem>& items, int code);

// The zones (-1 and -5 only withCurrent) and the profiles as items.
QList<CodeItem> ZoneList(const std::vector<TZoneItem>& zones, bool withCurrent);
QList<CodeItem> ProfileList(const std::vector<TLayerConfigProfile>& profiles);
// The layers of the first profile of the id; null when none.
const std::vector<TLayerState>* ProfileLayers(const std::vector<TLayerConfigProfile>& profiles, int id);
// The caption of a profile id ("*Поточний", "Змінити", "*Без змін", "Стандартна" or the
// profile's name); caption is left as it was for an id neither special nor listed.
void ProfileCaption(const std::vector<TLayerConfigProfile>& profiles, int id, QString& caption);
// A caption shown on a button: its first 9 characters and "..." when longer than 10.
QString ShortCaption(const QString& caption);

// The paper of a size: the printer paper code (256 a paper of its own size), width and
// length in tenths of a millimetre.
struct PrinterPaper {
    int code = 9;
    int width = 2100;
    int length = 2970;
};
PrinterPaper PaperForSize(int sizePosition);
// Sets the paper of the size on the printer of the index (the current one when out of range).
void SetPrinterPaperForSize(QPrinter& printer, int printerIndex, int sizePosition);

// The file name with the format's extension (put in place of one of the table's extensions,
// added otherwise).
QString WithFormatExtension(const QString& fileName, int position);
// That name made unique beside existing files: plan.pdf, plan_1.pdf, plan_2.pdf …
QString MakeUniqueFileName(const QString& fileName, int position);

// The layer states of the drawing in its layer order (DEFPOINTS never plotted).
std::vector<TLayerState> TakeLayerStates(const DxfDrawing& drawing);
// Gives the drawing's layers the states of the records naming them ("zInvisibleLines0x0"
// passed over); layers not named are left alone. True when there was a list.
bool ApplyLayerStates(DxfDrawing& drawing, const std::vector<TLayerState>* layers);

// The rectangle (drawing units) of a zone id: -2 the whole drawing, -1 the current item's
// export box, -5 the zone holding the current item, a zone's own rectangle otherwise; the
// whole drawing when that comes out empty (no current item, unknown zone, malformed text).
// The on-screen ids (-3, -4) are the plan window's.
QRectF ZoneRectOf(const DxfDrawing& drawing, const std::vector<TZoneItem>& zones, int id,
                  const TStandItem* current = nullptr);

// What a job needs of the plan window besides the drawing.
struct PlanOutputContext {
    const std::vector<TZoneItem>* zones = nullptr;
    const std::vector<TLayerConfigProfile>* profiles = nullptr;
    const TStandItem* current = nullptr;
    bool useNullWidth = false;
    // The zone rectangle of the on-screen ids; unset: the whole drawing.
    std::function<QRectF(int id)> screenZone;
};

// Carries out a job other than the preview on the drawing: the profile, colour mode, zone
// and page of the item; printed (position 1) on the item's printer or written to its file,
// whose name the item then holds. The drawing is left as it was found. Raises VedError
// with the reason when nothing was written; AbortError when the user cancelled.
void RunPlanOutput(DxfDrawing& drawing, TExportItem& item, const PlanOutputContext& context);

// The page of a job as a picture within bounds (pixels), for the preview.
QImage RenderPlanPage(DxfDrawing& drawing, const TExportItem& item, const PlanOutputContext& context,
                      const QSize& bounds);

// Prints the drawing's part in window (whole when empty) fitted on one page of the
// printer: landscape when wider than high, centred, framed; picture the pixel size the
// drawing has at the job's size.
void PrintPicture(QPrinter& printer, const DxfDrawing& drawing, const QByteArray& blockRecord, const QRectF& window,
                  const QSize& picture, const QString& title);

} // namespace cad
