#include "cad/editor/CadLayoutData.h"

#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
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
#include <QProcess>
#include <QUrl>
#include <cmath>

namespace cad {

namespace {

LayoutFileChooser& layoutChooser()
{
    static LayoutFileChooser c;
    return c;
}

DrawingOpener& drawingOpener()
{
    static DrawingOpener o;
    return o;
}

} // namespace

QString PlainDrawingName(const QString& storedName)
{
    QString name = storedName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QStringLiteral("plan.dxf");
    return name;
}

QString WriteTemporaryDrawing(const QByteArray& bytes, const QString& storedName)
{
    const QString plain = PlainDrawingName(storedName);
    const int dot = plain.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? plain.mid(dot) : QString();
    const QString folder = platform::TempRoot();
    QDir().mkpath(folder);
    // Two copies within one millisecond must not share a name.
    qint64 ticks = QDateTime::currentMSecsSinceEpoch();
    QString path;
    do {
        path = folder + QStringLiteral("/ved_") + QString::number(ticks++) + ext;
    } while (QFileInfo::exists(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw VedError(QStringLiteral("Не вдалося записати файл \"") + path + QStringLiteral("\""));
    return path;
}

std::vector<TLayerState> ReadConfigLayers(const QByteArray& blob, const QString& configName)
{
    if (blob.size() % kLayerStateSize != 0)
        throw VedError(QStringLiteral("Конфігурація шарів \"") + configName +
                       QStringLiteral("\" пошкоджена: її довжина не кратна розміру запису шару."));
    return ReadLayerStates(blob);
}

namespace {

std::unique_ptr<DxfDrawing> readPlanDrawing(const QString& drawingFile)
{
    if (drawingFile.isEmpty()) return nullptr;
    QFile file(drawingFile);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    try {
        return LoadDrawing(drawingFile, file.readAll());
    } catch (const DxfError&) {
        return nullptr;
    } catch (const VedError&) {
        return nullptr;
    }
}

TLayerState drawingLayerState(const DxfDrawing& d, const DxfRecord& layer)
{
    TLayerState s;
    s.Name = d.Text(layer, 2);
    const int aci = layer.integer(62, 7);
    s.Color = int(AciRgb(std::abs(aci)));
    s.Visible = aci >= 0;
    const int flags = layer.integer(70, 0);
    s.Frozen = flags & 1;
    s.Locked = flags & 4;
    s.Plottable = layer.integer(290, 1) != 0;
    const int weight = layer.integer(370, -3);
    s.LineWeight = weight < 0 ? -1 : weight / 100.0;
    s.LineType = d.Text(layer, 6);
    return s;
}

void applyLayerStates(DxfDrawing& d, const std::vector<TLayerState>& layers)
{
    for (const TLayerState& s : layers) {
        const int i = d.TableEntry("LAYER", s.Name);
        if (i < 0) continue;
        DxfRecord& layer = d.records[size_t(i)];
        const int aci = std::abs(layer.integer(62, 7));
        layer.setInteger(62, s.Visible ? aci : -aci);
        int flags = layer.integer(70, 0) & ~5;
        if (s.Frozen) flags |= 1;
        if (s.Locked) flags |= 4;
        layer.setInteger(70, flags);
    }
}

} // namespace

std::vector<TLayerState> DrawingLayerStates(const QString& drawingFile)
{
    std::vector<TLayerState> out;
    const auto d = readPlanDrawing(drawingFile);
    if (!d) return out;
    for (int i : d->TableEntries("LAYER")) out.push_back(drawingLayerState(*d, d->records[size_t(i)]));
    return out;
}

QPicture RenderCadConfigImage(const QString& drawingFile, const std::vector<TLayerState>& layers, int size)
{
    QPicture picture;
    const auto d = readPlanDrawing(drawingFile);
    if (!d || size <= 0) return picture;
    applyLayerStates(*d, layers);
    const TDrawingBox box = DrawingExtents(*d);
    if (box.IsEmpty()) return picture;
    picture.setBoundingRect(QRect(0, 0, size, size));
    QPainter p(&picture);
    PaintDrawing(p, *d, FitTransform(box, size, size), 100.0 / ScreenScale());
    return picture;
}

void AttachCadLayoutFile(db::Query& q, int layoutKey, const QString& fileName, const QByteArray& bytes,
                         const QString& userName)
{
    q.setSql(QStringLiteral("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, "
                            "TF_FILESIZE, TF_CHNG_DDATE, TF_NOTES, TF_FILE) VALUES (GEN_ID(TF_KEY_GEN, 1), "
                            ":TF_MASTER_TABLE, :TF_MASTER_ID, :TF_FILENAME, :TF_FILESIZE, CURRENT_TIMESTAMP, "
                            ":TF_NOTES, :TF_FILE)"));
    q.setParam(QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("CAD_LAYOUT"));
    q.setParam(QStringLiteral("TF_MASTER_ID"), layoutKey);
    q.setParam(QStringLiteral("TF_FILENAME"), PlainDrawingName(fileName));
    q.setParam(QStringLiteral("TF_FILESIZE"), int(bytes.size()));
    q.setParam(QStringLiteral("TF_NOTES"), userName.left(100));
    q.setParamBlob(QStringLiteral("TF_FILE"), bytes);
    q.exec();
}

void SetLayoutFileChooser(LayoutFileChooser c) { layoutChooser() = std::move(c); }

QString ChooseLayoutFile(const QString& title, const QString& filter, const QString& proposed, bool forSaving)
{
    if (layoutChooser()) return layoutChooser()(title, filter, proposed, forSaving);
    if (forSaving) return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, proposed, filter);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, proposed, filter);
}

void SetDrawingOpener(DrawingOpener o) { drawingOpener() = std::move(o); }

bool OpenDrawingWithDesktop(const QString& file)
{
    if (drawingOpener()) return drawingOpener()(file);
    return QProcess::startDetached(QStringLiteral("xdg-open"), {file});
}

} // namespace cad
