// The program's windows as its user works them: a key held down on a menu row, a double
// click on a menu row, the firm card of a long address, the search bars of the grids inside
// windows, the captions of the lists' tool bands.
#include "ProgramWindows.h"

#include "core/controls/PropertiesForm.h"
#include "core/controls/WindowFit.h"
#include "core/session/ListMenuForm.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"
#include "framework/lists/DocListGridForm.h"

#include <QDateTime>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <QKeyEvent>
#include <QLabel>

#include <functional>

namespace testsupport {
namespace {

class ProgramWindowTest : public ProgramWindowsTest {
protected:
    void SetUp() override
    {
        ProgramWindowsTest::SetUp();
        // A bank and an invoice of today, so that each of their lists has a first row.
        insert(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_MFO"), QStringLiteral("B_NAME")},
               {9001, QStringLiteral("300001"), QStringLiteral("Перший банк")});
        insert(QStringLiteral("SCHET"),
               {QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_F_ID"),
                QStringLiteral("S_NUMBER")},
               {9002, 101, firmA, QStringLiteral("1")});
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("UPDATE SCHET SET S_DDATE=CURRENT_TIMESTAMP"), {}, {}, false);
        });
    }

    void lookAt(QDialog& dialog, const QString& name) override
    {
        // As it opened, before its pages are turned.
        if (lookFirst) lookFirst(dialog);
        ProgramWindowsTest::lookAt(dialog, name);
        // Every page of the window in turn: the search bars of the grids on it, and the
        // captions of their tool bands.
        const QList<QTabWidget*> tabs = dialog.findChildren<QTabWidget*>();
        QList<std::pair<QTabWidget*, int>> pages{{nullptr, 0}};
        for (QTabWidget* tab : tabs)
            for (int i = 0; i < tab->count(); ++i)
                if (tab->isTabVisible(i)) pages.append({tab, i});
        for (const auto& [tab, index] : pages) {
            if (tab) {
                tab->setCurrentIndex(index);
                QApplication::processEvents();
            }
            for (TDocListGridForm* panel : dialog.findChildren<TDocListGridForm*>()) {
                if (!panel->isVisible()) continue;
                lookAtPanel(panel, name + QStringLiteral(", ") +
                                       (tab ? tab->tabText(index) + QStringLiteral(": ") : QString()) +
                                       panel->objectName());
            }
        }
    }

    // The panel's search bar has its height, and every button of its tool band, opened,
    // shows its whole caption.
    void lookAtPanel(TDocListGridForm* panel, const QString& name)
    {
        QWidget* bar = panel->SearchBar();
        if (bar && panel->width() >= 300 && bar->height() < bar->sizeHint().height())
            squeezedBars << QStringLiteral("%1: %2 of %3 pixels").arg(name).arg(bar->height()).arg(bar->sizeHint().height());
        if (QToolBar* tools = panel->ToolBar()) {
            panel->SetToolBarOpen(true);
            // Laid out as before it is painted: the band's own requests, then its panel's.
            for (int round = 0; round < 4; ++round) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QApplication::processEvents();
            }
            lookAtTools(tools, name);
            panel->SetToolBarOpen(false);
        }
    }

    void lookAtTools(QToolBar* tools, const QString& name)
    {
        for (QAction* a : tools->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            // A band taller than its panel keeps the rest behind its "»".
            auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(a));
            if (!button || !button->isVisible()) continue;
            const QString caption = a->text();
            if (button->text() != caption || button->width() < button->sizeHint().width())
                cutCaptions << QStringLiteral("%1: «%2» shows «%3» in %4 of %5 pixels")
                                   .arg(name, caption, button->text())
                                   .arg(button->width())
                                   .arg(button->sizeHint().width());
            captions << caption;
        }
    }

    // Enter to the main window at the time given; a repeat marked as one or not.
    void sendEnter(QEvent::Type type, ulong time, bool markedRepeat)
    {
        keyTo(main->windowHandle(), type, Qt::Key_Return, Qt::NoModifier, time, markedRepeat);
    }

    // Whether the focus comes to a widget inside window (as the window opens, or once the
    // activation of the window it took over has gone round), within a few seconds.
    static bool focusComesInto(QWidget* window)
    {
        return QTest::qWaitFor([window] {
            QWidget* focus = QApplication::focusWidget();
            return focus && (focus == window || window->isAncestorOf(focus));
        });
    }

    // The menu alone in the main window, the row of key chosen and the focus on the menu:
    // the lists a case before left open are closed.
    void onlyTheMenuAt(const QString& key)
    {
        for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
            if (sub != main->MenuFormWindow()) closeByCtrlF4(sub);
        QApplication::setActiveWindow(main.get());
        main->MdiArea()->setActiveSubWindow(main->MenuFormWindow());
        td1->MenuForm()->SelectKey(key);
        QTreeWidget* tree = td1->MenuForm()->MenuTree()->VST();
        tree->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(focusComesInto(tree));
        ASSERT_EQ(main->MdiArea()->subWindowList().size(), 1);
    }

    // A double click on the menu row of key, its group opened: as the window system delivers
    // it (a press, a release, then a press that is the double click, and its release), or the
    // double click alone, as the menu gets it when the press before it went elsewhere. The
    // list window active after it; null when none is.
    QMdiSubWindow* doubleClickMenuRow(const QString& key, bool alone)
    {
        QTreeWidget* tree = td1->MenuForm()->MenuTree()->VST();
        QTreeWidgetItem* row = nullptr;
        for (int g = 0; g < tree->topLevelItemCount() && !row; ++g)
            for (int r = 0; r < tree->topLevelItem(g)->childCount() && !row; ++r)
                if (tree->topLevelItem(g)->child(r)->text(1) == key) row = tree->topLevelItem(g)->child(r);
        if (!row) return nullptr;
        row->parent()->setExpanded(true);
        tree->scrollToItem(row);
        QApplication::processEvents();
        const QPoint at = tree->visualItemRect(row).center();
        QApplication::setActiveWindow(main.get());
        if (alone)
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::mouseDClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, tree->viewport()->mapTo(main.get(), at));
        QApplication::processEvents();
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        return sub && sub != main->MenuFormWindow() && sub->widget() ? sub : nullptr;
    }

    // In the list window, a click on the row that shows text and Enter.
    void openRowByEnter(QMdiSubWindow* list, const QString& text)
    {
        auto* panel = list->widget()->findChild<TDocListGridForm*>();
        ASSERT_NE(panel, nullptr);
        QTableView* grid = panel->Grid();
        QModelIndex found;
        for (int r = 0; r < grid->model()->rowCount() && !found.isValid(); ++r)
            for (int c = 0; c < grid->model()->columnCount() && !found.isValid(); ++c)
                if (grid->model()->index(r, c).data().toString() == text) found = grid->model()->index(r, c);
        ASSERT_TRUE(found.isValid()) << text.toStdString();
        grid->scrollTo(found);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(found).center());
        // Enter once the click has put the focus on the grid and made the row current.
        ASSERT_TRUE(focusComesInto(grid)) << text.toStdString();
        ASSERT_EQ(grid->currentIndex().row(), found.row()) << text.toStdString();
        pressInMain(Qt::Key_Return);
    }

    std::function<void(QDialog&)> lookFirst;   // also done for each window looked at
    QStringList squeezedBars;
    QStringList cutCaptions;
    QStringList captions;   // every caption looked at
};

} // namespace

// Enter held down on a menu row opens the row's list and nothing more. The window system
// repeats a held key as a release and a press of one time, marked as a repeat or not (the
// press may come a moment after the release); no repeat opens the editor of the list's
// first row. The list has the focus: Ctrl+F4 closes it. Let go, Enter works again, a moment
// later as a hand presses it: in the menu it opens the list, in the list at once the row's
// editor. Each case begins at the menu alone, its row chosen.
TEST_F(ProgramWindowTest, EnterHeldDownOnAMenuRowOpensTheListAndNothingMore)
{
    closeEveryDialogByEsc();
    struct Case {
        const char* key;
        bool marked;   // the repeats marked as repeats
        const char* editor;
    };
    const Case cases[] = {{"FIRM", true, "FirmForm"},          {"FIRM", false, "FirmForm"},
                          {"BANKS", true, "BankForm"},         {"BANKS", false, "BankForm"},
                          {"PERIOD>SCHET", false, "SchetForm"},
                          {"PERIOD>CAD_STAND", true, "CadStandForm"}, {"PERIOD>CAD_STAND", false, "CadStandForm"}};
    // A stand of the own firm for the CAD stand list to show.
    insert(QStringLiteral("CAD_STAND"),
           {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_MF_ID"), QStringLiteral("CS_MASTER_USER"),
            QStringLiteral("CS_NUMBER"), QStringLiteral("CS_DDATE")},
           {9001, 101, 7, QStringLiteral("A-1"), QDateTime::currentDateTime()});
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(key.toStdString() + (c.marked ? " marked" : " unmarked"));
        way = key;
        opened.clear();
        onlyTheMenuAt(key);
        if (HasFatalFailure()) return;
        // Held down for a while: the window system's repeats come every 33 milliseconds.
        ulong time = keyTime + 1000;
        sendEnter(QEvent::KeyPress, time, false);
        for (int repeat = 0; repeat < 5; ++repeat) {
            time += 33;
            sendEnter(QEvent::KeyRelease, time, c.marked);
            sendEnter(QEvent::KeyPress, time, c.marked);
        }
        sendEnter(QEvent::KeyRelease, time += 33, false);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();

        QMdiSubWindow* list = main->MdiArea()->activeSubWindow();
        ASSERT_TRUE(list && list != main->MenuFormWindow());
        auto* panel = list->widget()->findChild<TDocListGridForm*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_GT(panel->Grid()->model()->rowCount(), 0);   // a row the repeats could have opened
        EXPECT_TRUE(focusComesInto(list));
        EXPECT_TRUE(closeByCtrlF4(list));

        list = openFromMenu(key);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(focusComesInto(list));
        pressInMain(Qt::Key_Return);
        EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.editor)});
        EXPECT_TRUE(closeByCtrlF4(list));
    }
    EXPECT_TRUE(notClosedByEsc.isEmpty()) << notClosedByEsc.join(u'\n').toStdString();
}

// A double click on a menu row opens its list, again once Esc closed it, and so after the
// journal of one import profile was closed by Esc; delivered as the window system delivers
// it, and alone. Nothing opens twice, and no dialog.
TEST_F(ProgramWindowTest, ADoubleClickOnAMenuRowOpensItsListAgainAfterEscClosedIt)
{
    closeEveryDialogByEsc();
    insert(QStringLiteral("IMP_CONF"),
           {QStringLiteral("IMP_KEY_ID"), QStringLiteral("IMP_SNAME"), QStringLiteral("IMP_PERIOD_ID"),
            QStringLiteral("IMP_MF_ID")},
           {9101, QStringLiteral("Рахунки з файлу"), 1, 101});
    way = QStringLiteral("PERIOD>IMP_CONF");
    QMdiSubWindow* profiles = openFromMenu(way);
    ASSERT_NE(profiles, nullptr);
    pressInMain(Qt::Key_J, Qt::ControlModifier);
    ASSERT_EQ(opened, QStringList{QStringLiteral("ListSvcIeLogForm")});
    EXPECT_TRUE(closeByCtrlF4(profiles));

    // Alone first, while no press has reached the menu (the profile list opened by Enter).
    for (const bool alone : {true, false}) {
        for (const char* key : {"PERIOD>IMP_CONF>IE_LOG_FILE", "FIRM", "BANKS", "PERIOD>SCHET"}) {
            way = QString::fromLatin1(key);
            SCOPED_TRACE(way.toStdString() + (alone ? ", the double click alone" : ""));
            QPointer<QMdiSubWindow> list = doubleClickMenuRow(way, alone);
            ASSERT_NE(list, nullptr);
            const QString caption = list->widget()->windowTitle();
            pressInMain(Qt::Key_Escape);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(!list || !main->MdiArea()->subWindowList().contains(list.data()));

            list = doubleClickMenuRow(way, alone);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->widget()->windowTitle(), caption);
            EXPECT_EQ(main->MdiArea()->subWindowList().size(), 2);   // the menu and the list
            EXPECT_TRUE(closeByCtrlF4(list));
        }
    }
    EXPECT_EQ(opened, QStringList{QStringLiteral("ListSvcIeLogForm")});
    EXPECT_TRUE(notClosedByEsc.isEmpty()) << notClosedByEsc.join(u'\n').toStdString();
}

// A firm whose address is one long word without blanks: its card opens from the list at the
// size of the card of a short address, without scrolling, and shows the whole address on
// its page, wrapped within the card.
TEST_F(ProgramWindowTest, TheCardOfAFirmWithALongUnbrokenAddressOpensAtItsUsualSize)
{
    const QString word = QStringLiteral("вулицяБезжоднихпробілів").repeated(18);   // 414 letters
    const struct {
        const char* name;
        QString street;
    } firms[] = {{"Коротка адреса", QStringLiteral("вул. Хрещатик, 1")}, {"Довга адреса", word}};
    int key = 9201;
    for (const auto& firm : firms)
        insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_ADDR_STREET")},
               {key++, QString::fromUtf8(firm.name), firm.street});
    struct Look {
        QString size;
        bool scrolls = false;
        QString address;
        bool whole = false;
        int lines = 0;
    };
    QList<Look> looks;
    lookFirst = [&](QDialog& card) {
        Look look{QStringLiteral("%1x%2").arg(card.width()).arg(card.height()), core::WindowContentScroll(&card) != nullptr};
        auto* label = card.findChild<QLabel*>(QStringLiteral("AddressFullDBText"));
        ASSERT_NE(label, nullptr);
        for (QTabWidget* tabs : card.findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(label)) tabs->setCurrentIndex(i);
        QApplication::processEvents();
        look.address = label->text().remove(QChar(0x200B));
        const int right = label->mapTo(&card, QPoint(label->width(), 0)).x();
        look.whole = label->isVisible() && right <= card.width() && label->height() >= label->heightForWidth(label->width());
        look.lines = label->height() / label->fontMetrics().lineSpacing();
        looks << look;
    };
    closeEveryDialogByEsc();
    way = QStringLiteral("FIRM");
    QMdiSubWindow* list = openFromMenu(way);
    ASSERT_NE(list, nullptr);
    for (const char* name : {"Коротка адреса", "Довга адреса", "Довга адреса"}) {
        way = QString::fromUtf8(name);
        openRowByEnter(list, way);
    }
    EXPECT_TRUE(closeByCtrlF4(list));
    lookFirst = nullptr;

    ASSERT_EQ(looks.size(), 3) << opened.join(u' ').toStdString();
    EXPECT_EQ(looks[0].address, QStringLiteral("вул. Хрещатик, 1"));
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(looks[i].size, looks[0].size);
        EXPECT_FALSE(looks[i].scrolls);
        EXPECT_EQ(looks[i].address, word);
        EXPECT_TRUE(looks[i].whole);
        EXPECT_GT(looks[i].lines, 1);
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
    EXPECT_TRUE(notClosedByEsc.isEmpty()) << notClosedByEsc.join(u'\n').toStdString();
}

// The search bar under a grid inside a window has its height, on every page: the firm
// card's contacts and accounts, the goods lines of an invoice, the groups of a user.
TEST_F(ProgramWindowTest, TheSearchBarsOfTheGridsInsideWindowsHaveTheirHeight)
{
    closeEveryDialogByEsc();
    for (const char* key : {"FIRM", "PERIOD>SCHET", "USERS"}) {
        way = QString::fromLatin1(key);
        QMdiSubWindow* list = openFromMenu(way);
        ASSERT_NE(list, nullptr) << key;
        pressInMain(Qt::Key_N, Qt::ControlModifier);
        closeByCtrlF4(list);
    }
    EXPECT_EQ(opened, (QStringList{QStringLiteral("FirmForm"), QStringLiteral("SchetForm"), QStringLiteral("UserForm")}));
    EXPECT_TRUE(squeezedBars.isEmpty()) << squeezedBars.join(u'\n').toStdString();
}

// Every button of a list's tool band, and of the bands of the grids in the firm card, shows
// its whole caption.
TEST_F(ProgramWindowTest, TheToolBandsShowTheirCaptionsWhole)
{
    closeEveryDialogByEsc();
    for (const QString& key : menuKeys()) {
        way = key;
        QMdiSubWindow* list = openFromMenu(key);
        if (!list) continue;
        for (TDocListGridForm* panel : list->widget()->findChildren<TDocListGridForm*>())
            if (panel->isVisible()) lookAtPanel(panel, key + QStringLiteral(": ") + panel->objectName());
        if (key == QLatin1String("FIRM")) pressInMain(Qt::Key_N, Qt::ControlModifier);
        closeByCtrlF4(list);
    }
    EXPECT_TRUE(cutCaptions.isEmpty()) << cutCaptions.join(u'\n').toStdString();
    // The captions of the report among them.
    for (const QString& caption : {QStringLiteral("@ - відправити e-mail"), QStringLiteral("Всі підлеглі документи")})
        EXPECT_TRUE(captions.contains(caption)) << caption.toStdString();
}

} // namespace testsupport
