#include "core/startup/ProgramLooks.h"

#include "core/settings/ShortDate.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTranslator>
#include <QTreeView>

#include <cstring>

// Resources of a static library are registered by hand, outside any namespace.
static void programLooksInitResources() { Q_INIT_RESOURCE(app_icon); }

namespace {

const char kLooksApplied[] = "vedariiLooks";
const char kColumnsFitted[] = "vedariiColumnsFitted";

// Texts of Qt's dialogs that Qt's Ukrainian catalogue lacks: it still files the file type
// names under the context of an older Qt, so the file dialogs would say "Folder".
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation) Q_UNUSED(n)
        static const struct {
            const char* context;
            const char* source;
            const char* text;
        } kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "Тека"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "File", "Файл"},
            {"QAbstractFileIconProvider", "%1 File", "Файл %1"},
            {"QAbstractFileIconProvider", "Unknown", "Невідомий"},
            {"QAbstractFileIconProvider", "Shortcut", "Ярлик"},
        };
        if (!context || !sourceText) return QString();
        for (const auto& t : kTexts)
            if (std::strcmp(context, t.context) == 0 && std::strcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        return QString();
    }
};

// A file size in the program's words, with a decimal comma.
QString fileSizeText(qint64 bytes)
{
    if (bytes < 1024) return QStringLiteral("%1 байт").arg(bytes);
    static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024.0 && unit + 1 < int(std::size(kUnits))) {
        value /= 1024.0;
        ++unit;
    }
    return QLocale().toString(value, 'f', 1) + QLatin1Char(' ') + QString::fromUtf8(kUnits[unit]);
}

// The file list of Qt's file dialogs: Qt writes its dates and sizes in the machine's
// locale ("12 Dec 2025", "4.00 KiB"); the program writes "12.12.2025 10:15" and "4,0 КБ".
class ProgramFileListModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid() && (index.column() == 1 || index.column() == 3))
            if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                if (index.column() == 3) {
                    const QDateTime changed = files->lastModified(source);
                    if (!changed.isValid()) return QString();
                    return core::ShortDateText(changed.date()) + QLatin1Char(' ') +
                           changed.time().toString(QStringLiteral("HH:mm"));
                }
                if (files->isDir(source)) return QString();
                return fileSizeText(files->size(source));
            }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt sizes the size, type and date columns for its own texts ("128.88 GB", "mp3Folder",
// "10/29/81 02:02PM"); the program's are whole in them, and the dialog grows when its list
// cannot hold them beside a name column of a fair width.
void fitColumns(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list) return;
    QHeaderView* header = list->header();
    const QFontMetrics metrics(list->font());
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    const struct {
        int column;
        const char* widest;
    } kWidest[] = {{1, "1 023,9 КБ"}, {2, "зображення PNG"}, {3, "00.00.0000 00:00"}};
    int others = 0;
    for (const auto& c : kWidest) {
        const int width = qMax(header->sectionSize(c.column), metrics.horizontalAdvance(QString::fromUtf8(c.widest)) + margin);
        header->resizeSection(c.column, width);
        others += width;
    }
    const int nameWidth = metrics.horizontalAdvance(QStringLiteral("wwwwwwwwwwwwwwww")) + margin;
    const int deficit = nameWidth + others - list->viewport()->width();
    if (deficit > 0) {
        dialog.resize(dialog.width() + deficit, dialog.height());
        if (dialog.layout()) dialog.layout()->activate();
    }
    // The last column takes what the name leaves.
    header->resizeSection(0, qMax(nameWidth, list->viewport()->width() - others));
}

// Every file dialog gets the program's file list before it first shows, and its columns
// their widths once it stands on the screen.
class FileDialogLooks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::Show) return QObject::eventFilter(watched, event);
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (!dialog) return QObject::eventFilter(watched, event);
        const char* done = type == QEvent::Polish ? kLooksApplied : kColumnsFitted;
        if (dialog->property(done).toBool()) return QObject::eventFilter(watched, event);
        dialog->setProperty(done, true);
        if (type == QEvent::Polish) dialog->setProxyModel(new ProgramFileListModel(dialog));
        else fitColumns(*dialog);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace core {

void ApplyProgramLooks(QApplication& app)
{
    if (app.property(kLooksApplied).toBool()) return;
    app.setProperty(kLooksApplied, true);
    programLooksInitResources();
    app.setWindowIcon(QIcon(QStringLiteral(":/app/vedarii.svg")));
    // Numbers on screen with a decimal comma, whatever the machine's locale.
    const QLocale ukrainian(QLocale::Ukrainian, QLocale::Ukraine);
    QLocale::setDefault(ukrainian);
    auto* catalogue = new QTranslator(&app);
    if (catalogue->load(ukrainian, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(catalogue);
    // Asked before the catalogue: the last one installed answers first.
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
    app.installEventFilter(new FileDialogLooks(&app));
}

} // namespace core
