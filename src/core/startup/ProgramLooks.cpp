#include "core/startup/ProgramLooks.h"

#include "core/data/FileRoutines.h"
#include "core/settings/ShortDate.h"
#include "core/startup/KeptClicks.h"
#include "core/startup/WheelGuard.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <qdrawutil.h>
#include <QImageReader>
#include <QPixmap>
#include <QHeaderView>
#include <QIcon>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTranslator>
#include <QTreeView>

#include <QStyleOption>

#include <cstring>
#include <memory>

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
                return core::FileSizeText(files->size(source));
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

// A standard icon of the style read when first drawn or measured. Qt's styles read theirs
// from image files, and Qt's image reader loads every image format plugin to read the
// first of them: a menu bar or an MDI window made at start-up would pay that for icons
// that are seldom shown.
class LazyStandardIconEngine : public QIconEngine {
public:
    LazyStandardIconEngine(QStyle* style, QStyle::StandardPixmap pixmap, const QStyleOption* option,
                           const QWidget* widget)
        : m_style(style), m_pixmap(pixmap), m_widget(widget)
    {
        if (option) m_option = std::make_shared<QStyleOption>(*option);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // A menu asks of every action whether it has an icon, to make room for one: the styles
    // have a picture for every standard icon, so it is not read for that.
    bool isNull() override { return m_read && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("vedarii-standard-icon"); }
    QIconEngine* clone() const override
    {
        auto* copy = new LazyStandardIconEngine(m_style, m_pixmap, m_option.get(), m_widget);
        copy->m_icon = m_icon;
        copy->m_read = m_read;
        return copy;
    }

private:
    QIcon& icon()
    {
        if (!m_read) {
            m_read = true;
            // The style may have been replaced meanwhile: the application's answers then.
            QStyle* style = m_style ? m_style.data() : QApplication::style();
            m_icon = style->standardIcon(m_pixmap, m_option.get(), m_widget);
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_pixmap;
    QPointer<const QWidget> m_widget;
    std::shared_ptr<QStyleOption> m_option;   // its common part: the direction the icon faces
    QIcon m_icon;
    bool m_read = false;
};

// The frame of a group box as Fusion draws it, from Fusion's own picture read as the PNG it
// is: Fusion reads it by its name alone, which loads every image format plugin first.
const QPixmap& fusionGroupBoxPicture()
{
    static const QPixmap picture = [] {
        // Without the detection, which would ask every plugin whether it reads PNG.
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"), "png");
        reader.setAutoDetectImageFormat(false);
        return QPixmap::fromImage(reader.read());
    }();
    return picture;
}

// The desktop's style as it is, but for standard icons read when first used and Fusion's
// group box frame drawn without the image plugins.
class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameGroupBox && option && baseStyle()->name() == QLatin1String("fusion") &&
            !fusionGroupBoxPicture().isNull()) {
            constexpr int kFusionGroupBoxTopMargin = 3;
            int topMargin = kFusionGroupBoxTopMargin;
            auto* box = qobject_cast<const QGroupBox*>(widget);
            if (!box || box->isCheckable() || !box->title().isEmpty())
                topMargin += qMax(baseStyle()->pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height());
            qDrawBorderPixmap(painter, option->rect.adjusted(0, topMargin, 0, 0), QMargins(6, 6, 6, 6),
                              fusionGroupBoxPicture());
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override
    {
        return QIcon(new LazyStandardIconEngine(baseStyle(), pixmap, option, widget));
    }
};

} // namespace

namespace core {

QString DesktopStyleName()
{
    QStyle* style = QApplication::style();
    if (auto* proxy = qobject_cast<QProxyStyle*>(style)) style = proxy->baseStyle();
    return style ? style->name() : QString();
}

void ApplyProgramLooks(QApplication& app)
{
    if (app.property(kLooksApplied).toBool()) return;
    app.setProperty(kLooksApplied, true);
    programLooksInitResources();
    // Over a style of the desktop's kind of its own: the proxy owns its base.
    if (QStyle* base = QStyleFactory::create(QApplication::style()->name())) app.setStyle(new ProgramStyle(base));
    // The drawing at the sizes a desktop shows a window's icon in: the window system is
    // handed these few small pictures with every window, not the drawing made anew at up
    // to 128 pixels for each one.
    const QIcon drawing(QStringLiteral(":/app/vedarii.svg"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) icon.addPixmap(drawing.pixmap(size));
    app.setWindowIcon(icon);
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
    InstallWheelGuard(app);
    InstallKeptClicks(app);
}

} // namespace core
