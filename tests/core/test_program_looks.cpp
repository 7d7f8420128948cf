// The application's looks: the program's own icon on every window, Qt's own dialogs in
// Ukrainian with the program's dates, whatever the machine's locale, and the wheel that
// scrolls past the boxes the user is not working in.
#include "core/startup/ProgramLooks.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeView>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QSpinBox>
#include <QStyleFactory>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <link.h>
#include <memory>

namespace {

// The rows a view shows under its root, by the text of their first column.
QHash<QString, QStringList> shownRows(const QAbstractItemView& view)
{
    QHash<QString, QStringList> rows;
    const QAbstractItemModel* model = view.model();
    const QModelIndex root = view.rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(root); ++c) cells << model->index(r, c, root).data().toString();
        rows.insert(cells.value(0), cells);
    }
    return rows;
}

} // namespace

TEST(ProgramLooks, EveryWindowHasTheProgramsIcon)
{
    core::ApplyProgramLooks(*qApp);
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << "the icon draws";
    // Every window hands the window system the icon's own sizes: a handful of small ones.
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_FALSE(sizes.isEmpty()) << "a drawing without sizes is drawn up to 128 pixels for every window";
    for (const QSize& size : sizes) EXPECT_LE(size.width(), 64);
    QWidget window;
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
    QDialog dialog;
    EXPECT_EQ(dialog.windowIcon().cacheKey(), icon.cacheKey());
}

TEST(ProgramLooks, QtsFileDialogSpeaksUkrainianWithTheProgramsDatesAndSizes)
{
    core::ApplyProgramLooks(*qApp);
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Папка")));
    QFile file(dir.filePath(QStringLiteral("звіт.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    // Stamped after the write, which would stamp it again.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2025, 3, 7), QTime(14, 5)), QFileDevice::FileModificationTime));
    file.close();

    QFileDialog dialog(nullptr, QStringLiteral("Вибір файлу"), dir.path());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    // The folder is read in the background.
    for (QDeadlineTimer deadline(30000); shownRows(*list).size() < 2 && !deadline.hasExpired();)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QHash<QString, QStringList> rows = shownRows(*list);
    ASSERT_TRUE(rows.contains(QStringLiteral("Папка"))) << rows.keys().join(u'|').toStdString();
    ASSERT_TRUE(rows.contains(QStringLiteral("звіт.txt"))) << rows.keys().join(u'|').toStdString();

    QStringList titles;
    for (int c = 0; c < list->model()->columnCount(); ++c) titles << list->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Ім'я"), QStringLiteral("Розмір"), QStringLiteral("Тип"),
                                   QStringLiteral("Дата зміни")}));
    EXPECT_EQ(rows[QStringLiteral("Папка")].value(2), QStringLiteral("Тека"));
    EXPECT_EQ(rows[QStringLiteral("Папка")].value(1), QString());
    EXPECT_EQ(rows[QStringLiteral("звіт.txt")].value(1), QStringLiteral("4,9 КБ"));
    EXPECT_EQ(rows[QStringLiteral("звіт.txt")].value(3), QStringLiteral("07.03.2025 14:05"));
    // Whole in their columns.
    const QFontMetrics metrics(list->font());
    for (int column : {1, 3})
        EXPECT_GE(list->header()->sectionSize(column),
                  metrics.horizontalAdvance(rows[QStringLiteral("звіт.txt")].value(column)) + 8)
            << column;
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Перегляд в:"))) << labels.join(u'|').toStdString();
    dialog.close();
}

TEST(ProgramLooks, TheWindowMenuOfAnMdiChildSpeaksUkrainian)
{
    core::ApplyProgramLooks(*qApp);
    QMdiArea area;
    QMdiSubWindow* sub = area.addSubWindow(new QWidget);
    QStringList texts;
    for (const QAction* action : sub->systemMenu()->actions())
        if (!action->isSeparator()) texts << action->text();
    EXPECT_EQ(texts.last(), QStringLiteral("Закри&ти"));
    EXPECT_FALSE(texts.contains(QStringLiteral("&Close")));
}

namespace {
// Whether an image format plugin of Qt has been loaded into this process.
bool imagePluginLoaded()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/")) *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

// A window of the kinds the start-up shows: a menu bar, a tool bar, an MDI child, group boxes.
std::unique_ptr<QMainWindow> startupLikeWindow()
{
    auto window = std::make_unique<QMainWindow>();
    window->menuBar()->addMenu(QStringLiteral("Програма"))->addAction(QStringLiteral("Вихід"));
    window->addToolBar(QStringLiteral("Бази"))->addAction(QStringLiteral("Новий"));
    auto* area = new QMdiArea;
    window->setCentralWidget(area);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QGroupBox(QStringLiteral("Користувач")));
    column->addWidget(new QGroupBox);
    area->addSubWindow(page)->show();
    window->resize(640, 480);
    return window;
}
} // namespace

// Qt reads the pictures of its styles through its image reader, which first loads every
// image format plugin (JPEG, TIFF, WebP...): none of them is needed to draw the windows of
// the start-up. Run in a process of its own, which has loaded nothing yet.
TEST(ProgramLooks, TheStartUpsKindsOfWindowDrawWithoutLoadingImagePlugins)
{
    if (qEnvironmentVariableIsSet("VEDARII_LOOKS_CHILD")) {
        ASSERT_FALSE(imagePluginLoaded());
        core::ApplyProgramLooks(*qApp);
        auto window = startupLikeWindow();
        // Shown and painted as on the screen (a grab would also lay out the hidden menus).
        window->show();
        QCoreApplication::processEvents();
        window->repaint();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(imagePluginLoaded());
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEDARII_LOOKS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProgramLooks.TheStartUpsKindsOfWindowDrawWithoutLoadingImagePlugins")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The program's style draws as the desktop's: group boxes with and without a title, and
// one that can be switched off, look as Fusion draws them.
TEST(ProgramLooks, GroupBoxesLookAsTheDesktopsStyleDrawsThem)
{
    core::ApplyProgramLooks(*qApp);
    std::unique_ptr<QStyle> desktop(QStyleFactory::create(core::DesktopStyleName()));
    ASSERT_TRUE(desktop);
    for (int kind = 0; kind < 3; ++kind) {
        auto draw = [kind](QStyle* style) {
            QGroupBox box(kind == 1 ? QString() : QStringLiteral("Користувач"));
            box.setCheckable(kind == 2);
            if (style) box.setStyle(style);
            box.setPalette(QApplication::palette());
            box.resize(180, 90);
            return box.grab().toImage();
        };
        EXPECT_EQ(draw(nullptr), draw(desktop.get())) << "kind " << kind;
    }
}

namespace {

// A page taller than its scroll area: a line edit on top, then the box, then filler.
struct WheelPage {
    QScrollArea area;
    QLineEdit* first = nullptr;
    explicit WheelPage(QWidget* box)
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        first = new QLineEdit(content);
        column->addWidget(first);
        column->addWidget(box);
        for (int i = 0; i < 30; ++i) column->addWidget(new QLineEdit(content));
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        QApplication::setActiveWindow(&area);
    }
    int scrolled() const { return area.verticalScrollBar()->value(); }
};

} // namespace

// The wheel over a box the user is not working in scrolls the page and leaves the box's
// value and the focus alone; a box with the focus takes the wheel.
TEST(ProgramLooks, TheWheelScrollsPastBoxesWithoutTheFocus)
{
    core::ApplyProgramLooks(*qApp);
    const struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<QString(QWidget*)> value;
        std::function<QWidget*(QWidget*)> under;   // what the pointer is over
    } cases[] = {
        {"list",
         [] {
             auto* c = new QComboBox;
             c->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
             c->setCurrentIndex(2);
             return c;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }, [](QWidget* w) { return w; }},
        {"editable list",
         [] {
             auto* c = new QComboBox;
             c->setEditable(true);
             c->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
             c->setCurrentIndex(2);
             return c;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); },
         [](QWidget* w) -> QWidget* { return static_cast<QComboBox*>(w)->lineEdit(); }},
        {"number",
         [] {
             auto* s = new QSpinBox;
             s->setValue(2);
             return s;
         },
         [](QWidget* w) { return QString::number(static_cast<QSpinBox*>(w)->value()); },
         [](QWidget* w) -> QWidget* { return w->findChild<QLineEdit*>(); }},
        {"date",
         [] { return new QDateEdit(QDate(2025, 3, 12)); },
         [](QWidget* w) { return static_cast<QDateEdit*>(w)->date().toString(Qt::ISODate); },
         [](QWidget* w) -> QWidget* { return w->findChild<QLineEdit*>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* box = c.make();
        WheelPage page(box);
        page.first->setFocus();
        const QString before = c.value(box);
        testsupport::rollWheel(c.under(box), -1);
        EXPECT_EQ(c.value(box), before);
        EXPECT_GT(page.scrolled(), 0);
        EXPECT_EQ(QApplication::focusWidget(), page.first);

        box->setFocus();
        testsupport::rollWheel(c.under(box), -1);
        EXPECT_NE(c.value(box), before);
    }
}
