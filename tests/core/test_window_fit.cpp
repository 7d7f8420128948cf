// Dialogs and separate windows open inside the screen: centred over their owner wherever the
// owner stands, moved inside when their code put them past an edge, and a window taller than
// the screen scrolls its content while its row of buttons stays in sight.
#include "core/controls/WindowFit.h"
#include "core/startup/VEDMainForm.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct WindowFitTest : ::testing::Test {
    // The main window brings the fitting of every window the program shows.
    std::unique_ptr<TVEDMainForm> main = std::make_unique<TVEDMainForm>();
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    // A dialog of owner with a line of text and a row of two buttons.
    static QDialog* dialogOf(QWidget* owner, const QSize& size)
    {
        auto* dialog = new QDialog(owner);
        auto* column = new QVBoxLayout(dialog);
        column->addWidget(new QLabel(QStringLiteral("Сума для документу на основі"), dialog));
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new QPushButton(QStringLiteral("Записати"), dialog));
        buttons->addWidget(new QPushButton(QStringLiteral("Відмінити"), dialog));
        column->addLayout(buttons);
        dialog->resize(size);
        return dialog;
    }
    static void show(QWidget* window)
    {
        window->show();
        QApplication::processEvents();
    }
    // Every push button outside the scrolling content lies wholly inside the window.
    static void expectButtonsInSight(QWidget* window)
    {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            bool scrolled = false;
            for (QWidget* w = button->parentWidget(); w && w != window; w = w->parentWidget())
                if (qobject_cast<QScrollArea*>(w)) scrolled = true;
            EXPECT_FALSE(scrolled) << button->text().toStdString() << " scrolls with the content";
            const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(window->rect().contains(inWindow)) << button->text().toStdString();
        }
    }
};

struct OwnerPlace {
    const char* where;
    QPoint offset;   // from the work area's centre to the owner's centre
    QSize size;
};

} // namespace

TEST_F(WindowFitTest, ADialogOpensCentredOverItsOwnerAndInsideTheScreen)
{
    const OwnerPlace places[] = {
        {"in the middle", {0, 0}, {500, 400}},
        {"past the right and bottom edges", {area.width() / 2, area.height() / 2}, {500, 400}},
        {"past the left and top edges", {-area.width() / 2 - 100, -area.height() / 2 - 80}, {500, 400}},
        {"larger than the screen", {0, 0}, {area.width() + 300, area.height() + 200}},
    };
    for (const OwnerPlace& place : places) {
        SCOPED_TRACE(place.where);
        QWidget owner;
        owner.resize(place.size);
        owner.move(area.center() + place.offset - QPoint(place.size.width() / 2, place.size.height() / 2));
        show(&owner);
        QDialog* dialog = dialogOf(&owner, QSize(320, 200));
        show(dialog);
        EXPECT_TRUE(area.contains(dialog->frameGeometry())) << dialog->frameGeometry().x() << ","
                                                            << dialog->frameGeometry().y();
        if (area.contains(owner.frameGeometry().center())) {
            const QPoint off = dialog->frameGeometry().center() - owner.frameGeometry().center();
            const bool againstEdge = dialog->frameGeometry().left() == area.left() ||
                                     dialog->frameGeometry().right() == area.right() ||
                                     dialog->frameGeometry().top() == area.top() ||
                                     dialog->frameGeometry().bottom() == area.bottom();
            if (!againstEdge) {
                EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
            }
        }
        delete dialog;
    }
}

TEST_F(WindowFitTest, ADialogItsCodePutPastAnEdgeComesInsideAndKeepsAPlaceTheUserGaveIt)
{
    QWidget owner;
    owner.setGeometry(area.adjusted(50, 50, -50, -50));
    show(&owner);
    QPointer<QDialog> dialog = dialogOf(&owner, QSize(300, 200));
    dialog->move(area.right() - 40, area.bottom() - 30);
    show(dialog);
    EXPECT_TRUE(area.contains(dialog->frameGeometry()));
    EXPECT_EQ(dialog->frameGeometry().right(), area.right()) << "moved in as little as it takes";

    // Shown again, it opens where it was left.
    const QPoint left = area.topLeft() + QPoint(20, 30);
    dialog->move(left);
    dialog->hide();
    show(dialog);
    EXPECT_EQ(dialog->pos(), left);
    delete dialog;
}

TEST_F(WindowFitTest, AWindowTallerThanTheScreenScrollsItsContentAndKeepsItsButtonsInSight)
{
    QWidget owner;
    owner.setGeometry(area.adjusted(20, 20, -20, -20));
    show(&owner);
    auto* dialog = new QDialog(&owner);
    auto* column = new QVBoxLayout(dialog);
    auto* name = new QLineEdit(dialog);
    column->addWidget(name);
    auto* tall = new QWidget(dialog);
    tall->setObjectName(QStringLiteral("Tall"));
    tall->setMinimumSize(400, area.height() + 300);
    column->addWidget(tall, 1);
    auto* hidden = new QLineEdit(dialog);
    hidden->hide();
    column->addWidget(hidden);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("Записати"), dialog));
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("Відмінити"), dialog));
    column->addLayout(buttons);
    name->setFocus();
    show(dialog);

    EXPECT_TRUE(area.contains(dialog->frameGeometry()));
    ASSERT_NE(core::WindowContentScroll(dialog), nullptr);
    EXPECT_TRUE(core::WindowContentScroll(dialog)->isAncestorOf(tall));
    EXPECT_TRUE(name->isVisible());
    EXPECT_FALSE(hidden->isVisible()) << "a control hidden on purpose stays hidden";
    EXPECT_EQ(dialog->focusWidget(), name);
    EXPECT_GE(dialog->width(), tall->minimumWidth()) << "as wide as its content asks while the screen has room";
    expectButtonsInSight(dialog);

    // Made as small as it goes, the content scrolls and the buttons stay.
    dialog->resize(dialog->minimumSizeHint());
    QApplication::processEvents();
    EXPECT_LT(dialog->height(), area.height() / 2);
    expectButtonsInSight(dialog);
    delete dialog;
}

// A row that holds a wrapped line beside a taller box takes the height it asks at the
// window's width: the window opens tall enough for it and every other row to have at least
// its own height, none pressed below it and cut.
TEST_F(WindowFitTest, AWindowWithAWrappedLineOpensWithEveryRowAtItsHeight)
{
    auto* dialog = new QDialog(main.get());
    auto* column = new QVBoxLayout(dialog);
    auto* list = new QTextEdit(dialog);
    list->setObjectName(QStringLiteral("List"));
    list->setMinimumHeight(150);
    column->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    auto* system = new QLabel(QStringLiteral("Debian GNU/Linux 12 (bookworm), вбудований сервер бази даних, "
                                             "що працює в процесі самої програми"),
                              dialog);
    system->setWordWrap(true);
    row->addWidget(system);
    auto* log = new QTextEdit(dialog);
    log->setObjectName(QStringLiteral("Log"));
    row->addWidget(log, 1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("Закрити"), dialog));
    column->addLayout(buttons);
    dialog->resize(420, 10);
    show(dialog);

    ASSERT_EQ(core::WindowContentScroll(dialog), nullptr) << "the screen has room for it";
    // Row under row, each whole: at least its own height, none running into the next.
    auto* button = dialog->findChild<QPushButton*>();
    QList<QWidget*> rows{list, system, button};
    for (QWidget* w : {static_cast<QWidget*>(list), static_cast<QWidget*>(system), static_cast<QWidget*>(log),
                       static_cast<QWidget*>(button)})
        EXPECT_GE(w->height(), w->minimumSizeHint().expandedTo(w->minimumSize()).height())
            << w->objectName().toStdString() << " pressed to " << w->height();
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1]->mapTo(dialog, QPoint(0, rows[i - 1]->height())).y(), rows[i]->mapTo(dialog, QPoint()).y())
            << "row " << i << " runs into the next";
    EXPECT_LE(button->mapTo(dialog, QPoint(0, button->height())).y(), dialog->height());
    expectButtonsInSight(dialog);
    delete dialog;
}
