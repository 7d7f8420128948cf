// Windows on a display where a window manager draws their frames (run-under-wm.sh): each
// editor the program registers, opened for a new record over the maximized main window,
// the goods picker opened from an invoice, and a window code moved before it was shown,
// have their whole frame, title bar included, inside the work area of the screen, however
// often they are opened.
#include "PurchaseFixture.h"
#include "X11Frame.h"

#include "core/controls/WindowFit.h"
#include "core/session/ModalRun.h"
#include "documents/purchase/Registration.h"
#include "documents/sales/Registration.h"
#include "exchange/export/ExportRegistration.h"
#include "exchange/mail/MailRegistration.h"
#include "framework/dm2/EditorRegistry.h"
#include "reports/Registration.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QThread>


namespace testsupport {
namespace {

QRect frameOnScreen(WId id)
{
    ScreenRect r;
    if (!FrameOfWindow(id, r)) return {};
    return QRect(r.x, r.y, r.width, r.height);
}

// Lets the window system and the window manager answer until the window's frame has
// stood still for a while.
QRect settledFrame(QWidget& window)
{
    QElapsedTimer timer;
    timer.start();
    QRect last;
    int still = 0;
    while (timer.elapsed() < 5000 && still < 8) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
        const QRect now = window.isVisible() ? frameOnScreen(window.winId()) : QRect();
        still = now == last && now.isValid() && now != window.geometry() ? still + 1 : 0;
        last = now;
    }
    return last;
}

class WindowFramesTest : public PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        exchange::RegisterExportDialog();
        exchange::RegisterMail();
        sales::RegisterSalesDocuments();
        reports::RegisterReports();
        purchase::RegisterPurchaseDocuments();
        // The program's main window: maximized, the owner of what opens.
        main = std::make_unique<QMainWindow>();
        main->setWindowTitle(QStringLiteral("Ведарій"));
        main->showMaximized();
        settledFrame(*main);
        QApplication::setActiveWindow(main.get());
        fitter = std::make_unique<core::WindowFitter>();
    }
    void TearDown() override
    {
        core::setModalRunner({});
        fitter.reset();
        main.reset();
        PurchaseTest::TearDown();
    }

    // Shows the window as the program does, then checks its frame against the work area.
    void expectFrameInside(QWidget& window, const QString& how)
    {
        window.show();
        const QRect frame = settledFrame(window);
        const QRect area = window.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(frame))
            << how.toStdString() << ": " << window.objectName().toStdString() << " frame " << frame.x() << ","
            << frame.y() << " " << frame.width() << "x" << frame.height() << " outside " << area.x() << ","
            << area.y() << " " << area.width() << "x" << area.height();
        window.hide();
    }

    std::unique_ptr<QMainWindow> main;
    std::unique_ptr<core::WindowFitter> fitter;
};

} // namespace

TEST_F(WindowFramesTest, EveryEditorOpensWithItsWholeFrameOnTheScreenEveryTime)
{
    messages->answer(core::mrCancel);
    QStringList opened;
    QString way;
    core::setModalRunner([&](QDialog& window) {
        opened << window.objectName();
        expectFrameInside(window, way);
        return int(QDialog::Rejected);
    });
    for (const QString& editor : framework::RegisteredEditors()) {
        for (const char* time : {"first", "again"}) {
            way = editor + QLatin1Char(' ') + QLatin1String(time);
            try {
                framework::OpenEditor(editor, nullptr, 0, settings);
            } catch (const std::exception& e) {
                ADD_FAILURE() << editor.toStdString() << ": the editor does not open: " << e.what();
            }
        }
    }
    EXPECT_TRUE(opened.contains(QStringLiteral("SchetForm")));
}

TEST_F(WindowFramesTest, TheGoodsPickerOfAnInvoiceOpensWithItsWholeFrameOnTheScreenEveryTime)
{
    messages->answer(core::mrCancel);
    QStringList opened;
    core::setModalRunner([&](QDialog& window) -> int {
        opened << window.objectName();
        if (window.objectName() == QLatin1String("TovarSelectForm")) {
            expectFrameInside(window, QStringLiteral("goods picker %1").arg(opened.size() - 1));
        } else {
            expectFrameInside(window, QStringLiteral("invoice"));
            // The picker opened twice from the same invoice, the invoice shown behind it.
            window.show();
            settledFrame(window);
            for (int i = 0; i < 2; ++i) findAction(&window, QStringLiteral("PlusTovarAction"))->trigger();
            window.hide();
        }
        return int(QDialog::Rejected);
    });
    framework::OpenEditor(QStringLiteral("TSchetForm"), nullptr, 0, settings);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("SchetForm"), QStringLiteral("TovarSelectForm"),
                                   QStringLiteral("TovarSelectForm")}));
}

// A window code moved before it was shown, to the screen's corner or past it, opens with its
// frame inside the screen, the first time and again.
TEST_F(WindowFramesTest, AWindowMovedByCodeOpensWithItsWholeFrameOnTheScreen)
{
    for (const QPoint corner : {QPoint(0, 0), QPoint(-40, -40), QPoint(1200, 700)}) {
        QDialog window(main.get());
        window.setObjectName(QStringLiteral("MovedDialog"));
        window.setWindowTitle(QStringLiteral("Переміщене вікно"));
        window.resize(600, 900); // taller than the screen's work area
        window.move(corner);
        const QString how = QStringLiteral("moved to %1,%2").arg(corner.x()).arg(corner.y());
        expectFrameInside(window, how);
        expectFrameInside(window, how + QStringLiteral(" again"));
    }
}

} // namespace testsupport
