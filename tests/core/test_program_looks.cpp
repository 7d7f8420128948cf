// The application's looks: the program's own icon on every window, and Qt's own dialogs
// in Ukrainian with the program's dates, whatever the machine's locale.
#include "core/startup/ProgramLooks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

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
    QWidget window;
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
    QDialog dialog;
    EXPECT_EQ(dialog.windowIcon().cacheKey(), icon.cacheKey());
}

TEST(ProgramLooks, QtsFileDialogSpeaksUkrainianWithTheProgramsDatesAndSizes)
{
    core::ApplyProgramLooks(*qApp);
    QTemporaryDir dir;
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
