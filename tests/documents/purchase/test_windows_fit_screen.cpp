// Every window a user reaches works on a screen of 1280 by 800: each registered editor opened
// for a new record, and the goods picker opened from an invoice, fits the screen's work area
// with its title bar, and keeps its buttons in sight however small it is made (what does not
// fit scrolls); each list window of the menu fits the room beside the menu form.
#include "PurchaseFixture.h"

#include "core/controls/PropertiesForm.h"
#include "core/controls/WindowFit.h"
#include "core/session/DBaseForm.h"
#include "core/session/ListMenuForm.h"
#include "core/session/LoginForm.h"
#include "directories/ownfirms/WizardMyFirm.h"
#include "core/session/ModalRun.h"
#include "documents/purchase/Registration.h"
#include "documents/sales/Registration.h"
#include "exchange/export/ExportRegistration.h"
#include "exchange/mail/MailRegistration.h"
#include "framework/dm2/EditorRegistry.h"
#include "platform/db/Query.h"
#include "reports/Registration.h"
#include "support/UiDriver.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>

namespace testsupport {
namespace {

// A screen of 1280 by 800 with a panel of 32 pixels, and the frame a window manager draws.
const QRect kWorkArea(0, 0, 1280, 800 - 32);
const QMargins kFrame(4, 28, 4, 4);
const QSize kRoom(kWorkArea.width() - 8, kWorkArea.height() - 32);

class WindowsFitScreenTest : public PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // Every subsystem's windows, as the program registers them.
        exchange::RegisterExportDialog();
        exchange::RegisterMail();
        sales::RegisterSalesDocuments();
        reports::RegisterReports();
        purchase::RegisterPurchaseDocuments();
    }
    void TearDown() override
    {
        core::setModalRunner({});
        PurchaseTest::TearDown();
    }

    // The window laid out at its present size, as shown: it is shown, though not on the
    // screen of this test, so its layouts and scroll areas work as on a real one.
    static void layOut(QWidget& window)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QApplication::processEvents();
    }
    // Every push button the window shows outside scrolling content lies wholly inside it.
    static void expectButtonsInSight(QWidget& window, const char* when)
    {
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&window)) continue;
            bool scrolls = false;
            for (QWidget* w = button->parentWidget(); w && w != &window; w = w->parentWidget())
                if (qobject_cast<QScrollArea*>(w)) scrolls = true;
            if (scrolls) continue;
            const QRect at(button->mapTo(&window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(window.rect().contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " in " << window.width() << "x" << window.height()
                << window.objectName().toStdString() << " " << when << ": " << button->text().toStdString();
        }
    }
    // No control of the window gets less height than it needs to show itself whole.
    static void expectControlsWhole(QWidget& window, const char* when)
    {
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&window) || w->minimumSizeHint().height() <= 0) continue;
            // A bar folded away on purpose (the quick search of a list) holds its controls folded.
            bool folded = false;
            for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget())
                if (p->maximumHeight() < p->minimumSizeHint().height()) folded = true;
            if (folded) continue;
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w) && !qobject_cast<QLineEdit*>(w) &&
                !qobject_cast<QComboBox*>(w))
                continue;
            // The edit inside an editable box is the box's to size.
            if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
            EXPECT_GE(w->height(), w->minimumSizeHint().height())
                << window.objectName().toStdString() << " " << when << ": " << w->objectName().toStdString() << " "
                << w->metaObject()->className();
        }
    }
    // Fits the window as the program does on such a screen, then checks it there and at its
    // smallest.
    static void checkFits(QDialog& window)
    {
        // Fitted as it is shown, its own show handling done.
        layOut(window);
        core::FitWindowIntoArea(&window, kWorkArea, kFrame);
        layOut(window);
        const QString name = window.objectName();
        const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
        EXPECT_LE(least.width(), kRoom.width()) << name.toStdString();
        EXPECT_LE(least.height(), kRoom.height()) << name.toStdString();
        EXPECT_TRUE(kWorkArea.contains(window.geometry().marginsAdded(kFrame))) << name.toStdString();
        expectButtonsInSight(window, "as it opens");
        expectControlsWhole(window, "as it opens");
        window.resize(least);
        layOut(window);
        expectButtonsInSight(window, "at its smallest");
        expectControlsWhole(window, "at its smallest");
        window.hide();
    }
};

} // namespace

TEST_F(WindowsFitScreenTest, EveryEditorFitsTheScreenWithItsButtonsInSight)
{
    messages->answer(core::mrCancel);
    QStringList opened;
    core::setModalRunner([&](QDialog& window) {
        opened << window.objectName();
        checkFits(window);
        return int(QDialog::Rejected);
    });
    for (const QString& editor : framework::RegisteredEditors()) {
        SCOPED_TRACE(editor.toStdString());
        const int before = int(opened.size());
        try {
            framework::OpenEditor(editor, nullptr, 0, settings);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the editor does not open: " << e.what();
        }
        EXPECT_GT(opened.size(), before) << "no window opened";
    }
    EXPECT_TRUE(opened.contains(QStringLiteral("SchetForm")));
}

TEST_F(WindowsFitScreenTest, TheGoodsPickerKeepsAddAndCloseInSight)
{
    messages->answer(core::mrCancel);
    QStringList opened;
    core::setModalRunner([&](QDialog& window) -> int {
        opened << window.objectName();
        if (window.objectName() == QLatin1String("TovarSelectForm")) {
            checkFits(window);
            // The two buttons of the picker stay below the part that scrolls.
            for (const char* name : {"AddBtn", "CloseBtn"}) {
                auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
                if (!button) {
                    ADD_FAILURE() << "no " << name;
                    continue;
                }
                for (QWidget* w = button->parentWidget(); w != &window; w = w->parentWidget())
                    EXPECT_FALSE(qobject_cast<QScrollArea*>(w)) << name << " scrolls";
            }
        } else {
            testsupport::findAction(&window, QStringLiteral("PlusTovarAction"))->trigger();
        }
        return int(QDialog::Rejected);
    });
    framework::OpenEditor(QStringLiteral("TSchetForm"), nullptr, 0, settings);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("SchetForm"), QStringLiteral("TovarSelectForm")}));
}

TEST_F(WindowsFitScreenTest, TheDialogsOfTheFirstStartKeepTheirButtonsInSight)
{
    TDBaseForm profiles;
    checkFits(profiles);
    auto users = td1->NewQuery();
    users->setSql(QStringLiteral("SELECT * FROM USERS"));
    users->open();
    TLoginForm login(*users);
    checkFits(login);
    for (int page = 0; page <= TWizardMyFirmForm::SavePage; ++page) {
        SCOPED_TRACE(page);
        // Each page as the wizard shows it, with its own controls and buttons.
        TWizardMyFirmForm wizard;
        wizard.Start(nullptr, settings);
        wizard.setStartId(page);
        wizard.restart();
        checkFits(wizard);
    }
}

TEST_F(WindowsFitScreenTest, EveryListOfTheMenuFitsBesideTheMenuForm)
{
    core::setModalRunner([](QDialog& window) {
        ADD_FAILURE() << "unexpected modal window " << window.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    // The main window maximized on the screen: its frame's client part.
    main->resize(kWorkArea.size() - QSize(kFrame.left() + kFrame.right(), kFrame.top() + kFrame.bottom()));
    main->show();
    td1->CreateMenuForm();
    QApplication::processEvents();
    QMdiArea* area = main->MdiArea();
    const QSize room(area->viewport()->width() - main->MenuFormWindow()->width(), area->viewport()->height());
    int lists = 0;
    for (const QList<QStringList>& group : td1->MenuForm()->MenuTree()->Rows)
        for (const QStringList& row : group) {
            const QString key = row.value(2);
            if (key.isEmpty()) continue;
            SCOPED_TRACE(key.toStdString());
            td1->MenuForm()->LoadMenuSettings(key);
            QApplication::processEvents();
            for (QMdiSubWindow* sub : area->subWindowList()) {
                if (sub == main->MenuFormWindow()) continue;
                ++lists;
                const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
                EXPECT_LE(least.width(), room.width()) << sub->widget()->metaObject()->className();
                EXPECT_LE(least.height(), room.height()) << sub->widget()->metaObject()->className();
                delete sub;
            }
        }
    EXPECT_GT(lists, 0);
}

} // namespace testsupport
