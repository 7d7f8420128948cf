// Every window the program registers, opened as the user opens it: each key of its actions,
// pressed where the action lives, reaches one action only (two at once and Qt runs
// neither: "Ambiguous shortcut overload"), and its help button reads "Довідка".
#include "Registrations.h"
#include "core/controls/PropertiesForm.h"
#include "core/session/ModalRun.h"
#include "core/session/ServiceTool.h"
#include "core/session/TD1.h"
#include "core/session/ListMenuForm.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/waybill/ListRashodForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListSideColumn.h"
#include "support/TestDb.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcutEvent>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

// Shortcut events are recorded and swallowed: no action runs while its keys are tried.
class ShortcutRecorder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut) return QObject::eventFilter(watched, event);
        if (static_cast<QShortcutEvent*>(event)->isAmbiguous()) ambiguous = true;
        receivers << watched->objectName();
        return true;
    }
    void clear()
    {
        ambiguous = false;
        receivers.clear();
    }
    bool ambiguous = false;
    QStringList receivers;   // the object names of the actions reached
};

QString actionName(const QAction* action)
{
    const QString text = action->text().remove(QLatin1Char('&'));
    return action->objectName().isEmpty() ? QStringLiteral("«%1»").arg(text)
                                          : QStringLiteral("%1 «%2»").arg(action->objectName(), text);
}

// Where an action's key works: a visible widget of the window the action was added to.
QWidget* placeOf(QAction* action, QWidget* window)
{
    QWidget* fallback = nullptr;
    for (QObject* object : action->associatedObjects()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)) continue;
        if (widget != window && !window->isAncestorOf(widget)) continue;
        if (!widget->isVisible() || !widget->isEnabled()) continue;
        if (!qobject_cast<QToolBar*>(widget)) return widget;
        if (!fallback) fallback = widget;
    }
    return fallback;
}

QList<QAction*> actionsOf(QWidget* window)
{
    QList<QAction*> actions = window->actions();
    for (QWidget* child : window->findChildren<QWidget*>()) actions += child->actions();
    actions += window->findChildren<QAction*>();
    QList<QAction*> unique;
    QSet<QAction*> seen;
    for (QAction* a : actions)
        if (!seen.contains(a)) {
            seen.insert(a);
            unique << a;
        }
    return unique;
}

class WindowShortcuts : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        main = std::make_unique<TVEDMainForm>();
        main->resize(1200, 800);
        d2 = std::make_unique<TD2>();
        RegisterSubsystems();
        td1->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*td1);
            insert("USERS", {"U_KEY_ID", "U_SNAME", "U_ADMIN", "U_PERIOD_ALL", "U_MY_FIRM_ALL"},
                   {7, QStringLiteral("Оксана"), -1, -1, -1});
            insert("FIRM", {"F_KEY_ID", "F_SNAME", "F_IS_DELETED"}, {501, QStringLiteral("Клієнт"), 0});
            insert("PROEKT", {"PK_KEY_ID", "PK_MF_ID", "PK_F_ID", "PK_NUMBER"}, {401, 101, 501, QStringLiteral("П-1")});
            insert("DOG", {"D_KEY_ID", "D_MF_ID", "D_F_ID", "D_NUMBER"}, {601, 101, 501, QStringLiteral("Д-1")});
            insert("SCHET", {"S_KEY_ID", "S_MF_ID", "S_F_ID", "S_NUMBER"}, {701, 101, 501, QStringLiteral("1")});
            insert("SCHETIN", {"SIN_KEY_ID", "SIN_MF_ID", "SIN_F_ID", "SIN_NUMBER"}, {801, 101, 501, QStringLiteral("В-1")});
        });
        td1->LoadUserRights(7);
        settings.append(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("30.12.1899"));
        for (auto [name, value] : {std::pair{"PD_KEY_ID", "1"}, std::pair{"M_KEY_ID", "101"}, std::pair{"U_KEY_ID", "7"},
                                   std::pair{"F_KEY_ID", "501"}, std::pair{"PK_KEY_ID", "401"},
                                   std::pair{"D_KEY_ID", "601"}, std::pair{"S_KEY_ID", "701"},
                                   std::pair{"SIN_KEY_ID", "801"}})
            settings.append(QString::fromLatin1(name), QString::fromLatin1(value));
        qApp->installEventFilter(&recorder);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&recorder);
        core::setModalRunner({});
        d2.reset();
        main.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    void insert(const char* table, std::initializer_list<const char*> fields, const QVariantList& values)
    {
        QStringList names;
        for (const char* f : fields) names << QString::fromLatin1(f);
        td1->InsertRecord(QString::fromLatin1(table), names, values, false);
    }

    // Every key of every action of the window, pressed where the action lives, with every
    // action enabled (a clash hidden by a disabled action shows once it is enabled).
    void probe(QWidget* window, const QString& name)
    {
        const QList<QAction*> actions = actionsOf(window);
        QHash<QAction*, bool> enabled;
        for (QAction* a : actions) {
            enabled.insert(a, a->isEnabled());
            a->setEnabled(true);
        }
        for (QAction* a : actions) {
            QWidget* place = placeOf(a, window);
            if (!place) continue;
            for (const QKeySequence& key : a->shortcuts()) {
                if (key.isEmpty()) continue;
                // Whatever the window did meanwhile, its top-level window is the active one.
                if (QApplication::activeWindow() != place->window()) QApplication::setActiveWindow(place->window());
                place->setFocus(Qt::ShortcutFocusReason);
                recorder.clear();
                QTest::keyClick(place, key[0].key(), key[0].keyboardModifiers());
                pressed.insert(name + u' ' + key.toString(), recorder.receivers);
                if (recorder.ambiguous) {
                    // Its rivals anywhere: Qt's own (the window menu of an MDI child) included.
                    QSet<QAction*> rivals;
                    for (QWidget* widget : QApplication::allWidgets())
                        for (QAction* other : widget->actions())
                            if (other != a && other->shortcuts().contains(key)) rivals.insert(other);
                    QStringList names;
                    for (QAction* other : rivals) names << actionName(other);
                    names.sort();
                    clashes << QStringLiteral("%1: %2 of %3 reaches more than one action%4")
                                   .arg(name, key.toString(), actionName(a),
                                        names.isEmpty() ? QString() : QStringLiteral(" (") + names.join(u", ") + u')');
                }
            }
        }
        for (auto it = enabled.cbegin(); it != enabled.cend(); ++it) it.key()->setEnabled(it.value());
        // With every subsystem registered nothing may say that a part of the program is missing.
        const auto missing = [](const QString& text) {
            return text.contains(QStringLiteral("ще не підключ")) || text.contains(QStringLiteral("ще не відкрива")) ||
                   text.contains(QStringLiteral("ще немає"));
        };
        for (QAction* a : actions)
            if (missing(a->toolTip()) || missing(a->statusTip())) waiting << name + u' ' + actionName(a) + QStringLiteral(": ") + a->toolTip();
        for (const QWidget* w : window->findChildren<QWidget*>())
            if (missing(w->toolTip())) waiting << name + u' ' + w->objectName() + QStringLiteral(": ") + w->toolTip();
        for (const QPushButton* button : window->findChildren<QPushButton*>(QStringLiteral("HelpBtn")))
            if (button->text().remove(QLatin1Char('&')).trimmed() != QStringLiteral("Довідка"))
                wrongHelp << name + QStringLiteral(": ") + button->text();
    }

    // Logged in with the menu form beside the lists; no window asks anything.
    void startWithMenu()
    {
        qApp->removeEventFilter(&recorder);
        core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        messages->answer(core::mrNo);
        td1->OpenLookupQueries();
        td1->SetCurrentPeriod(1);
        td1->SetCurrentMyFirm(101);
        td1->SetCurrentUser(7);
        td1->CreateMenuForm();
    }
    // The list of the menu key opened through the dispatcher: its frame, or null when the
    // key opened no list window of the main area.
    QMdiSubWindow* openListWindow(const QString& key)
    {
        d2->OpenTableList(key, false, &settings);
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        if (!sub || !sub->widget() || sub == td1->MenuForm()->parentWidget()) return nullptr;
        return sub;
    }

    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
    core::SettingsList settings;
    ShortcutRecorder recorder;
    QStringList clashes, wrongHelp, waiting;
    QHash<QString, QStringList> pressed;   // window and key: the actions reached
};

} // namespace

TEST_F(WindowShortcuts, EveryKeyOfEveryRegisteredWindowReachesOneAction)
{
    // A window that opens another modally gets the same look, then is left.
    core::setModalRunner([this](QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        if (QTest::qWaitForWindowActive(&dialog)) probe(&dialog, dialog.metaObject()->className());
        dialog.hide();
        return int(QDialog::Rejected);
    });
    messages->answer(core::mrNo);

    // The menu form stands beside every list, as after a login.
    td1->OpenLookupQueries();
    td1->SetCurrentPeriod(1);
    td1->SetCurrentMyFirm(101);
    td1->SetCurrentUser(7);
    td1->CreateMenuForm();
    ASSERT_NE(td1->MenuForm(), nullptr);
    probe(main.get(), QStringLiteral("TVEDMainForm"));
    probe(td1->MenuForm(), QStringLiteral("TListMenuForm"));
    QStringList closedKeys;
    for (const QString& key : framework::ListKeys()) {
        if (!framework::ListKeyOpens(key)) {
            closedKeys << key;
            continue;
        }
        d2->OpenTableList(key, false, &settings);
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        if (!sub || !sub->widget()) continue;
        QPointer<QMdiSubWindow> frame(sub);
        probe(sub->widget(), key + QStringLiteral(" (") + sub->widget()->metaObject()->className() + u')');
        frame->close();
        QApplication::processEvents();
        delete frame.data();
    }
    for (const QString& editor : framework::RegisteredEditors()) framework::OpenEditor(editor, nullptr, 0, settings);

    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(u'\n').toStdString();
    EXPECT_TRUE(wrongHelp.isEmpty()) << wrongHelp.join(u'\n').toStdString();
    EXPECT_TRUE(waiting.isEmpty()) << waiting.join(u'\n').toStdString();
    EXPECT_TRUE(closedKeys.isEmpty()) << closedKeys.join(u'\n').toStdString();
    // The invoice list's "Пов’язані документи" is reached by its Ctrl+W, not Qt's "close
    // window" of the window menu.
    EXPECT_EQ(pressed.value(QStringLiteral("PERIOD>SCHET (sales::TListSchetForm) Ctrl+W")),
              QStringList{QStringLiteral("OpenDocSchetAction")});
}

// The hooks whose absence a window or a message would report are all filled by the program.
TEST_F(WindowShortcuts, EveryPartTheWindowsWaitForIsRegistered)
{
    const std::pair<const char*, bool> parts[] = {
        {"export dialog", TD1::HasExportDialog()},
        {"document exporter", TD1::HasDocumentExporter()},
        {"print dialog", TD1::HasPrintDialog()},
        {"own firm wizard", TD1::HasOwnFirmWizard()},
        {"sum of based documents", TD1::HasSumDocBasedDialog()},
        {"goods picker", TD1::HasTovarSelectPicker()},
        {"firm history entry", TD2::HasFirmHistoryEntry()},
        {"template field text", TD2::HasTemplateFieldText()},
        {"e-mail message editor", TD2::HasEmailMessageEditor()},
        {"mail sending", TD2::HasMailThreadFactory()},
        {"advanced search", TD2::HasAdvancedSearch()},
        {"type and category editor", TD2::HasTypeCategoryEditor()},
        {"database manager window", core::ServiceManagerHasWindow()},
        {"FIFO numbers", sales::waybill::HasFifoFiller()},
        {"return to the supplier", sales::HasSubordinateBuilder(QStringLiteral("PRIHODIN"), QStringLiteral("VOZVRATP"))},
    };
    for (const auto& [part, there] : parts) EXPECT_TRUE(there) << part;
}

// Every list window of the menu closes on its own: by the ✕ of its frame and by Ctrl+F4,
// without "Вікна → Закрити всі".
TEST_F(WindowShortcuts, EveryListWindowClosesByItsCloseButtonAndCtrlF4)
{
    startWithMenu();
    QStringList stayed;
    for (const QString& key : framework::ListKeys()) {
        if (!framework::ListKeyOpens(key)) continue;
        for (const bool byKey : {false, true}) {
            QMdiSubWindow* sub = openListWindow(key);
            if (!sub) break;
            const QString name = key + QStringLiteral(" (") + sub->widget()->metaObject()->className() +
                                 (byKey ? QStringLiteral(") Ctrl+F4") : QStringLiteral(") ✕"));
            QPointer<QMdiSubWindow> frame(sub);
            if (byKey) {
                // Pressed where the user works in the window (a window that asked something on
                // opening has the user click into it first).
                if (QApplication::activeWindow() != main.get()) QApplication::setActiveWindow(main.get());
                QWidget* focus = QApplication::focusWidget();
                if (!focus || !sub->isAncestorOf(focus)) {
                    sub->widget()->setFocus(Qt::MouseFocusReason);
                    focus = QApplication::focusWidget() && sub->isAncestorOf(QApplication::focusWidget())
                                ? QApplication::focusWidget()
                                : sub->widget();
                }
                QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
            } else {
                sub->close();
            }
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (frame && frame->isVisible() && main->MdiArea()->subWindowList().contains(frame.data())) {
                stayed << name;
                delete frame.data();
            }
        }
    }
    EXPECT_TRUE(stayed.isEmpty()) << stayed.join(u'\n').toStdString();
}

// Every list window of the menu takes Ctrl+F4 the moment it opens, the keys coming as the
// window system sends them: to the active window, where the window's focus is.
TEST_F(WindowShortcuts, EveryListWindowClosesByCtrlF4AsSoonAsItOpens)
{
    startWithMenu();
    QStringList stayed;
    for (const QString& key : framework::ListKeys()) {
        if (!framework::ListKeyOpens(key)) continue;
        QMdiSubWindow* sub = openListWindow(key);
        if (!sub) continue;
        const QString name = key + QStringLiteral(" (") + sub->widget()->metaObject()->className() + u')';
        QPointer<QMdiSubWindow> frame(sub);
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(main->windowHandle(), Qt::Key_F4, Qt::ControlModifier);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (frame && main->MdiArea()->subWindowList().contains(frame.data())) {
            stayed << name + QStringLiteral(", focus on ") +
                          (focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName()
                                 : QStringLiteral("nothing"));
            delete frame.data();
        }
    }
    EXPECT_TRUE(stayed.isEmpty()) << stayed.join(u'\n').toStdString();
}

// A list opened again from the menu (a double click in the menu opens it, then brings it
// forward) keeps the focus inside it, so its own keys (Ctrl+N, Ctrl+H ...) work, not only
// the frame's Ctrl+F4.
TEST_F(WindowShortcuts, AListBroughtForwardKeepsTheFocusInside)
{
    startWithMenu();
    QStringList outside;
    for (const QString& key : framework::ListKeys()) {
        if (!framework::ListKeyOpens(key)) continue;
        QMdiSubWindow* sub = openListWindow(key);
        if (!sub) continue;
        QPointer<QMdiSubWindow> frame(sub);
        QApplication::processEvents();
        // The user clicks into the menu, then asks for the same list again.
        td1->MenuForm()->MenuTree()->VST()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        d2->OpenTableList(key, false, &settings);
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        if (!frame || main->MdiArea()->activeSubWindow() != frame || !focus || !frame->widget()->isAncestorOf(focus))
            outside << key + QStringLiteral(" (") + sub->widget()->metaObject()->className() + QStringLiteral("), focus on ") +
                           (focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"));
        if (frame) {
            frame->close();
            QApplication::processEvents();
            delete frame.data();
        }
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
}

// A list closed while the side menu of one of its rows is docked in it closes with the menu,
// whichever way the user closes it: Ctrl+F4, its ✕, "Закрити всі" and the end of the
// program; the program goes on after each.
TEST_F(WindowShortcuts, AListWithItsSideMenuDockedClosesEveryWay)
{
    // Dated today, so the lists of the period show them.
    td1->RunWrite([&] {
        for (const char* sql : {"UPDATE SCHET SET S_DDATE=CURRENT_TIMESTAMP", "UPDATE DOG SET D_DDATE=CURRENT_TIMESTAMP",
                                "UPDATE PROEKT SET PK_DDATE=CURRENT_TIMESTAMP", "UPDATE SCHETIN SET SIN_DDATE=CURRENT_TIMESTAMP"})
            td1->ExecSqlParams(QString::fromLatin1(sql), {}, {}, false);
    });
    startWithMenu();
    // Freed memory is filled while this runs, so that a window that reads what its closing
    // freed fails here, not by chance on a user's computer.
    mallopt(M_PERTURB, 0xA5);
    struct PerturbOff {
        ~PerturbOff() { mallopt(M_PERTURB, 0); }
    } perturbOff;
    enum class Way { CtrlF4, CloseButton, CloseAll, MainWindow };
    const QList<std::pair<Way, QString>> ways = {{Way::CtrlF4, QStringLiteral("Ctrl+F4")},
                                                {Way::CloseButton, QStringLiteral("✕")},
                                                {Way::CloseAll, QStringLiteral("Закрити всі")},
                                                {Way::MainWindow, QStringLiteral("the main window's close")}};
    // Opens the list of the key and docks the side menu of its first row by Ctrl+W, as the
    // user does; the list's frame, or null when this list docks no menu.
    const auto openWithMenu = [&](const QString& key) -> QMdiSubWindow* {
        QMdiSubWindow* sub = openListWindow(key);
        if (!sub) return nullptr;
        auto* panel = sub->widget()->findChild<TDocListGridForm*>();
        QTableView* grid = panel ? panel->Grid() : nullptr;
        if (!grid || !grid->model() || grid->model()->rowCount() == 0) return sub;
        QApplication::setActiveWindow(main.get());
        grid->setFocus(Qt::OtherFocusReason);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_W, Qt::ControlModifier);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sub;
    };
    const auto menuOf = [](QMdiSubWindow* sub) -> QWidget* {
        framework::ListSideColumn* column = sub ? framework::ListSideColumn::Of(sub->widget()) : nullptr;
        return column ? column->Menu() : nullptr;
    };

    QStringList docking, stayed;
    for (const QString& key : framework::ListKeys()) {
        if (!framework::ListKeyOpens(key)) continue;
        QMdiSubWindow* probe = openWithMenu(key);
        if (!probe) continue;
        const bool docks = menuOf(probe) != nullptr;
        delete probe;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!docks) continue;
        docking << key;
        for (const auto& [way, wayName] : ways) {
            if (way == Way::MainWindow) continue;   // once, at the end: it ends the session
            QPointer<QMdiSubWindow> frame(openWithMenu(key));
            ASSERT_TRUE(frame);
            QPointer<QWidget> menu(menuOf(frame));
            ASSERT_TRUE(menu) << key.toStdString() << ' ' << wayName.toStdString();
            switch (way) {
            case Way::CtrlF4:
                QTest::keyClick(main->windowHandle(), Qt::Key_F4, Qt::ControlModifier);
                break;
            case Way::CloseButton:
                frame->close();
                break;
            case Way::CloseAll:
                testsupport::findAction(main.get(), QStringLiteral("CloseAllWindowAction"))->trigger();
                break;
            case Way::MainWindow:
                break;
            }
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (frame || menu) {
                stayed << key + u' ' + wayName;
                delete frame.data();
            }
        }
    }
    // Every list that docks a side menu of its rows is here.
    for (const char* key : {"FIRM", "PERIOD>SCHET", "PERIOD>DOG", "PERIOD>PROEKT"})
        EXPECT_TRUE(docking.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(std::any_of(docking.cbegin(), docking.cend(), [](const QString& k) { return k.endsWith(u"SCHETIN"); }))
        << docking.join(u", ").toStdString();
    EXPECT_TRUE(stayed.isEmpty()) << stayed.join(u'\n').toStdString();

    // The program ends with a list of each kind open and its menu docked.
    QList<QPointer<QWidget>> menus;
    for (const QString& key : docking) {
        QWidget* menu = menuOf(openWithMenu(key));
        ASSERT_TRUE(menu) << key.toStdString();
        menus << menu;
    }
    EXPECT_TRUE(main->close());
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& menu : menus) EXPECT_TRUE(menu.isNull());
}
