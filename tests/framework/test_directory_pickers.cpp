// The directory pickers over real list windows registered by kind: what the window is
// opened with, choose mode, moving to the current key, the chosen key on OK and no
// choice otherwise, the firm list's several keys, and kinds that cannot serve.
#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/pickers/Pickers.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pickertest {

// A list window in the shape the directory lists will have: a list of keys, a select
// action that writes the current key (and every selected key, current first) into the
// session and closes with OK.
class ChooseWindow : public QDialog, public framework::ChoosableGoodsList {
public:
    // Fills the list with four rows, keys 501 to 504. Extended selection lets several rows be
    // selected at once, which the several-firms test needs. No row is made current here, so
    // without a locate or a highlight Choose() has no current key to write.
    explicit ChooseWindow(QString kind) : kind(std::move(kind))
    {
        auto* layout = new QVBoxLayout(this);
        list = new QListWidget(this);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (int key : {501, 502, 503, 504}) list->addItem(QString::number(key));
        layout->addWidget(list);
    }
    // Stores what the window was opened with as "name=value" strings, pairing names and values by
    // index. A value list shorter than its name list yields an empty value, since
    // QStringList::value() returns an empty string past the end. The later checks compare these
    // strings, for example "G_PERIOD_ID=0".
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings)
    {
        setWindowTitle(caption);
        openedIdent = ident;
        for (int i = 0; i < paramNames.size(); ++i) params << paramNames[i] + QLatin1Char('=') + paramValues.value(i);
        for (int i = 0; i < presetNames.size(); ++i) presets << presetNames[i] + QLatin1Char('=') + presetValues.value(i);
        this->settings = settings;
        steps << QStringLiteral("open");
        visibleAtOpen = isVisible();
    }
    void ShowSelectAction() override { steps << QStringLiteral("show select"); }
    // Logs the request before searching, so a move is recorded even when the key is absent. The
    // key is matched as the row's whole text; keyField only goes into the log. If no row matches,
    // the current row stays as it was and false is returned.
    bool LocateRecord(const QString& keyField, int key) override
    {
        steps << QStringLiteral("locate %1=%2").arg(keyField).arg(key);
        const auto found = list->findItems(QString::number(key), Qt::MatchExactly);
        if (found.isEmpty()) return false;
        list->setCurrentItem(found.first());
        return true;
    }
    void SetFilter(int isZakaz, int groupId, int categoryId, const QString& kindCode, bool roleFilterOn,
                   bool groupFilterOn, bool kindFilterOn, bool categoryFilterOn) override
    {
        // Only logs the call; no row is hidden. The last four digits are the flags in the order
        // role, group, kind, category, written without spaces: "filter -1 0 0 '' 1000" means
        // isZakaz -1, no group, category or kind code, and only the role filter on.
        steps << QStringLiteral("filter %1 %2 %3 '%4' %5%6%7%8")
                     .arg(isZakaz)
                     .arg(groupId)
                     .arg(categoryId)
                     .arg(kindCode)
                     .arg(int(roleFilterOn))
                     .arg(int(groupFilterOn))
                     .arg(int(kindFilterOn))
                     .arg(int(categoryFilterOn));
    }
    // The select action "ВИБРАТИ".
    void Choose()
    {
        // The session gets 0 as its key and an empty text when nothing is current or selected.
        QListWidgetItem* current = list->currentItem();
        D1->SetSelectedKey(current ? current->text().toInt() : 0);
        QStringList keys;
        if (current) keys << current->text();
        // The current key is already in the list, so the contains() test keeps it from appearing
        // twice. With 501, 502 and 503 selected and 503 current, the result is "503,501,502".
        for (QListWidgetItem* item : list->selectedItems())
            if (!keys.contains(item->text())) keys << item->text();
        D1->SetSelectedText(keys.join(QLatin1Char(',')));
        // Both session values are written before the dialog takes its Accepted result, so whoever
        // sees OK can already read them.
        accept();
    }
    // The key must be one of the rows, 501 to 504: first() on an empty search result is not
    // allowed.
    void Highlight(int key)
    {
        list->setCurrentItem(list->findItems(QString::number(key), Qt::MatchExactly).first());
    }

    QString kind, openedIdent;
    QStringList params, presets, steps;
    core::SettingsList settings;
    QListWidget* list = nullptr;
    // Starts as true so that a window whose OpenList was never called fails the check for being
    // hidden at open.
    bool visibleAtOpen = true;
};

// A window of the list registry that knows nothing of choosing.
class PlainListWindow : public QDialog {
public:
    // Accepts the same arguments as ChooseWindow::OpenList and drops them. What sets this class
    // apart is that it does not derive from ChoosableGoodsList, so it offers neither the select
    // action nor a way to move to a key.
    void OpenList(const QString&, const QString&, const QStringList&, const QStringList&, const QStringList&,
                  const QStringList&, const core::SettingsList&)
    {
    }
};

// SetUp registers and TearDown unregisters from this one array, so a kind added here is handled at
// both ends.
const char* const kPickerKinds[] = {"TListFirmForm",  "TListSendEmailForm", "TListTovarForm", "TListMyFirmForm",
                                    "TListPeriodForm", "TListBankForm",     "TListDpiForm"};

class DirectoryPickers : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // ChooseWindow::Choose() and the tests reach the session through this global, so it has to
        // point at the fixture's session before a picker runs.
        D1 = td1.get();
        // A picker opens for a user who may read its table: an administrator.
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("USERS"),
                              {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                               QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                              {7, QStringLiteral("Оксана"), -1, -1, -1}, false);
        });
        // The user row must exist before its rights are loaded. The key 7 has to agree in three
        // places: the inserted row, these two calls and U_KEY_ID in the fixture's settings.
        td1->LoadUserRights(7);
        td1->SetCurrentUser(7);
        // The main window has to exist before a picker runs, because the modal runner expects it
        // to be the parent of the list window.
        main = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        for (const char* kind : kPickerKinds) {
            // The name is captured by value below, since the factory is called long after this
            // loop has ended.
            const QString name = QLatin1String(kind);
            framework::RegisterListWindow(
                name, {[this, name]() -> QWidget* {
                           // The window is made without a parent here, yet the runner expects the
                           // main window as its parent, so the parent is given between creation
                           // and the run. Each call also redirects "created" to the newest window.
                           auto* window = new ChooseWindow(name);
                           created = window;
                           return window;
                       },
                       [](QWidget& window, const TListOpenArgs& a) {
                           // The cast relies on this opener being given only windows made by the
                           // factory registered beside it. The settings pointer is dereferenced,
                           // so it must not be null.
                           static_cast<ChooseWindow&>(window).OpenList(a.ident, a.caption, a.paramNames,
                                                                       a.paramValues, a.presetNames,
                                                                       a.presetValues, *a.settings);
                       }});
        }
    }
    void TearDown() override
    {
        // The runner and the window factories hold lambdas that capture this fixture, so they are
        // removed before it goes away. The firm picker is reset as well, because the last test
        // expects a session that has none at its start.
        core::setModalRunner({});
        TD1::SetFirmPicker({});
        for (const char* kind : kPickerKinds) framework::UnregisterListWindow(QLatin1String(kind));
        d2.reset();
        main.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // Runs the pickers with work done on the window in place of the user; the window's
    // record stays for the checks after it is gone.
    void runWindowWith(std::function<void(ChooseWindow&)> work)
    {
        // Cleared on each call, so a true value afterwards proves that this particular picker ran
        // its window.
        ran = false;
        // The work is copied into the runner because the picker is called only after this function
        // returns. Anything the work captures by reference must still live at that moment.
        core::setModalRunner([this, work](QDialog& dialog) {
            ran = true;
            auto* window = dynamic_cast<ChooseWindow*>(&dialog);
            // The dialog being run must be the one the factory made last, not some other dialog.
            EXPECT_EQ(window, created.data());
            if (!window) return int(QDialog::Rejected);
            // An ordinary window over the main one, not an MDI child, hidden until run.
            EXPECT_TRUE(window->isWindow());
            EXPECT_EQ(window->parentWidget(), main.get());
            EXPECT_FALSE(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
            // Visibility is checked at two moments: as recorded when the list was opened, and now,
            // just before the work that stands for the user.
            EXPECT_FALSE(window->visibleAtOpen);
            EXPECT_FALSE(window->isVisible());
            work(*window);
            // Copied by value after the work is done, because the window is deleted before the
            // tests make their checks. The record stays until the next run replaces it.
            seen = Seen{window->kind, window->windowTitle(), window->openedIdent, window->params, window->presets,
                        window->steps, window->settings.value(QStringLiteral("PD_KEY_ID"))};
            // Hands back what the work did: Choose() or accept() gives Accepted, reject() gives
            // Rejected. Work that does neither counts as a cancel, as a new QDialog's result is 0,
            // which is Rejected.
            return dialog.result();
        });
    }

    struct Seen {
        QString kind, caption, ident;
        QStringList params, presets, steps;
        QString settingsPeriod;
    };
    Seen seen;
    bool ran = false;
    // A QPointer turns null when its window is deleted, which is how the tests see that a picker
    // does not leave its window behind.
    QPointer<ChooseWindow> created;
    // The expected parameters come from these values: period 2 appears as ET_PERIOD_ID=2 or
    // G_PERIOD_ID=2, and firm 201 as M_KEY_ID=201.
    const core::SettingsList settings{{QStringLiteral("PD_KEY_ID=2"), QStringLiteral("M_KEY_ID=201"),
                                       QStringLiteral("U_KEY_ID=7")}};
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
};

TEST_F(DirectoryPickers, FirmPickerReturnsTheChosenKeyOnlyOnOk)
{
    const struct {
        const char* name;
        int currentKey;
        int highlight;   // 0: leave the list where it is
        bool choose;     // the select action, else the window is cancelled
        int expected;
        const char* locate;  // the expected move, "" for none
    } cases[] = {
        {"current 0 does not move; OK on a row", 0, 502, true, 502, ""},
        {"a negative current key does not move", -3, 503, true, 503, ""},
        {"current key shown first and chosen", 503, 0, true, 503, "locate F_KEY_ID=503"},
        {"cancel after highlighting a row", 504, 501, false, 0, "locate F_KEY_ID=504"},
        {"cancel untouched", 502, 0, false, 0, "locate F_KEY_ID=502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D1->SetSelectedKey(777);   // a stale choice of an earlier picker
        runWindowWith([&](ChooseWindow& window) {
            // This runs after the picker has moved to the current key, so it overrides that move.
            // In the fourth case the list goes to 504, then to 501, and the cancel still gives 0.
            if (c.highlight) window.Highlight(c.highlight);
            if (c.choose) window.Choose();
            else window.reject();
        });
        EXPECT_EQ(d2->SelectFirm(c.currentKey, settings), c.expected);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(created) << "the window goes with the run";
        QStringList steps = {QStringLiteral("open"), QStringLiteral("show select")};
        if (*c.locate) steps << QString::fromLatin1(c.locate);
        EXPECT_EQ(seen.steps.join(QStringLiteral(" | ")), steps.join(QStringLiteral(" | ")));
    }
    const QString caption = core::TableCaption(QStringLiteral("FIRM")) + QStringLiteral(">Вибір фірми");
    // Guards the caption checks: if TableCaption merely returned the code it was given, both sides
    // of those comparisons would still agree.
    EXPECT_NE(core::TableCaption(QStringLiteral("FIRM")), QStringLiteral("FIRM"));
    EXPECT_EQ(seen.kind, QStringLiteral("TListFirmForm"));
    EXPECT_EQ(seen.caption, caption);
    EXPECT_EQ(seen.ident, caption);
    // The checks after the loop look at the record of the last case. The firm list is opened with
    // period 0 although the settings carry period 2, unlike the goods list, which receives the
    // period of the settings.
    EXPECT_EQ(seen.params, (QStringList{QStringLiteral("G_MASTER_TABLE=FIRM"), QStringLiteral("G_PERIOD_ID=0"),
                                        QStringLiteral("F_IS_DELETED=0")}));
    EXPECT_TRUE(seen.presets.isEmpty());
    EXPECT_EQ(seen.settingsPeriod, QStringLiteral("2"));
    EXPECT_TRUE(messages->messages().isEmpty());
}

TEST_F(DirectoryPickers, OkWithoutAChoiceWrittenHandsOutNoStaleKey)
{
    // 777 is not a key of any row, so a result of 777 could come only from the earlier choice. The
    // window accepts without calling Choose(), leaving the session unwritten.
    D1->SetSelectedKey(777);
    runWindowWith([](ChooseWindow& window) { window.accept(); });
    EXPECT_EQ(d2->SelectFirm(0, settings), 0);
}

TEST_F(DirectoryPickers, FirmsPickerReturnsEverySelectedKeyCurrentFirst)
{
    runWindowWith([](ChooseWindow& window) {
        for (int row : {0, 1, 2}) window.list->item(row)->setSelected(true);
        // NoUpdate changes the current row without touching the selection. A command that clears
        // first would leave 503 alone, and the order of several keys could not be checked.
        window.list->setCurrentItem(window.list->item(2), QItemSelectionModel::NoUpdate);
        window.Choose();
    });
    QString keys = QStringLiteral("old");
    d2->SelectFirms(settings, keys);
    EXPECT_EQ(keys, QStringLiteral("503,501,502"));
    EXPECT_EQ(seen.caption, core::TableCaption(QStringLiteral("FIRM")) + QStringLiteral(">Вибір фірм"));
    EXPECT_EQ(seen.steps, (QStringList{QStringLiteral("open"), QStringLiteral("show select")}));

    runWindowWith([](ChooseWindow& window) {
        window.list->item(0)->setSelected(true);
        window.reject();
    });
    // The variable still holds "503,501,502" from the first run, so a cancel has to empty it and
    // not just leave it alone.
    d2->SelectFirms(settings, keys);
    EXPECT_TRUE(keys.isEmpty());
}

TEST_F(DirectoryPickers, EachPickerOpensItsListWithItsParametersAndPresets)
{
    const struct {
        const char* kind;
        const char* table;
        const char* title;
        // Wraps pickers with different arguments in one signature, where 0 means nothing was
        // chosen.
        std::function<int(TD2&, const core::SettingsList&)> pick;
        QStringList params;
        QStringList presets;
        // Compared in order, so the goods list must get its filter after the select action is
        // shown and before the move to the current key. With current key 0 the move is missing
        // altogether.
        QStringList steps;
    } cases[] = {
        {"TListSendEmailForm", "FIRM", "Вибір шаблону",
         [](TD2& d2, const core::SettingsList& s) { return d2.SelectEmailTemplate(502, QStringLiteral("SCHET"), s); },
         {"ET_IS_TEMPLATE=-1", "ET_PERIOD_ID=2", "ET_TYPE=SCHET"},
         {"ET_TYPE=SCHET"},
         {"open", "show select", "locate ET_KEY_ID=502"}},
        {"TListTovarForm", "TOVAR", "Вибір товару",
         [](TD2& d2, const core::SettingsList& s) { return d2.SelectTovar(502, -1, s); },
         {"M_KEY_ID=201", "M_PERIOD_ID=2", "G_MASTER_TABLE=TOVAR", "G_PERIOD_ID=2", "TV_IS_ZAKAZ=-1"},
         {},
         {"open", "show select", "filter -1 0 0 '' 1000", "locate TV_KEY_ID=502"}},
        {"TListTovarForm", "TOVAR", "Вибір товару",
         [](TD2& d2, const core::SettingsList& s) { return d2.SelectTovar(0, 0, s); },
         {"M_KEY_ID=201", "M_PERIOD_ID=2", "G_MASTER_TABLE=TOVAR", "G_PERIOD_ID=2", "TV_IS_ZAKAZ=0"},
         {},
         {"open", "show select", "filter 0 0 0 '' 1000"}},
        {"TListMyFirmForm", "MY_FIRM", "Вибір \"Нашої фірми\"",
         [](TD2& d2, const core::SettingsList& s) { return d2.SelectMyFirm(502, s); },
         {"PD_KEY_ID=2"},
         {"PD_KEY_ID=2"},
         {"open", "show select", "locate M_KEY_ID=502"}},
        {"TListPeriodForm", "PERIOD", "Вибір \"Періоду\"",
         [](TD2& d2, const core::SettingsList& s) { return d2.SelectPeriod(502, s); },
         {},
         {},
         {"open", "show select", "locate PD_KEY_ID=502"}},
        {"TListBankForm", "BANKS", "Вибір Банка",
         [](TD2& d2, const core::SettingsList& s) { return d2.SelectBank(502, s); },
         {},
         {},
         {"open", "show select", "locate B_KEY_ID=502"}},
        {"TListDpiForm", "D_DPI", "Вибір ДПІ",
         [](TD2& d2, const core::SettingsList& s) { return d2.SelectDpi(502, s); },
         {},
         {},
         {"open", "show select", "locate DD_KEY_ID=502"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        runWindowWith([](ChooseWindow& window) {
            window.Highlight(504);
            window.Choose();
        });
        // The row chosen, 504, differs from the current key 502 passed in, so a picker that simply
        // returned its argument would fail.
        EXPECT_EQ(c.pick(*d2, settings), 504);
        const QString caption = core::TableCaption(QLatin1String(c.table)) + QLatin1Char('>') + QString::fromUtf8(c.title);
        EXPECT_EQ(seen.kind, QLatin1String(c.kind));
        EXPECT_EQ(seen.caption, caption);
        EXPECT_EQ(seen.ident, caption);
        EXPECT_EQ(seen.params.join(QLatin1Char(' ')), c.params.join(QLatin1Char(' ')));
        EXPECT_EQ(seen.presets.join(QLatin1Char(' ')), c.presets.join(QLatin1Char(' ')));
        EXPECT_EQ(seen.steps.join(QStringLiteral(" | ")), c.steps.join(QStringLiteral(" | ")));

        runWindowWith([](ChooseWindow& window) {
            window.Highlight(504);
            window.reject();
        });
        // The run before wrote 504 into the session and 504 is highlighted again here, yet a
        // cancel must give 0.
        EXPECT_EQ(c.pick(*d2, settings), 0);
    }
}

// A picker over a table the user may not open says so as the list does and shows no rows:
// no window is made at all, nothing is chosen, and a stale choice is not handed out.
TEST_F(DirectoryPickers, APickerOverATableTheUserMayNotOpenSaysSoAndOpensNoWindow)
{
    const struct {
        // The code of the table whose rights are checked, which may differ from the table in the
        // window's caption: the e-mail template picker is refused under EMAIL_TPL, while its
        // caption is built from FIRM.
        const char* code;
        std::function<int(TD2&, const core::SettingsList&)> pick;
    } cases[] = {
        {"FIRM", [](TD2& d2, const core::SettingsList& s) { return d2.SelectFirm(502, s); }},
        {"FIRM",
         [](TD2& d2, const core::SettingsList& s) {
             // Starts non-empty so that 0 is returned only if the picker empties the text itself.
             QString keys = QStringLiteral("old");
             d2.SelectFirms(s, keys);
             return keys.isEmpty() ? 0 : -1;
         }},
        {"EMAIL_TPL", [](TD2& d2, const core::SettingsList& s) { return d2.SelectEmailTemplate(502, QStringLiteral("SCHET"), s); }},
        {"EMAIL_TPL", [](TD2& d2, const core::SettingsList& s) { return d2.PickMailingTemplate(s); }},
        {"TOVAR", [](TD2& d2, const core::SettingsList& s) { return d2.SelectTovar(502, -1, s); }},
        {"MY_FIRM", [](TD2& d2, const core::SettingsList& s) { return d2.SelectMyFirm(502, s); }},
        {"PERIOD", [](TD2& d2, const core::SettingsList& s) { return d2.SelectPeriod(502, s); }},
        {"BANKS", [](TD2& d2, const core::SettingsList& s) { return d2.SelectBank(502, s); }},
        {"GRP",
         [](TD2& d2, const core::SettingsList& s) {
             return d2.SelectGroups(TD2::GroupPickSql(), QStringLiteral("FIRM"), 2, 0, s);
         }},
        {"SCHET", [](TD2& d2, const core::SettingsList& s) { return d2.SelectTemplate(QStringLiteral("SCHET"), s) ? -1 : 0; }},
        {"SCHETIN",
         [](TD2& d2, const core::SettingsList& s) {
             // A yes or no answer is turned into the table's convention: -1 for something chosen,
             // 0 for nothing.
             return d2.SelectSlaveDocs(QString(), QString(), QString(), QString(), QString(), QStringLiteral("SCHETIN"),
                                       QString(), false, false, false, s)
                        ? -1
                        : 0;
         }},
    };
    int windows = 0;
    // Accepts whatever it is given, so a window that did run would end in OK with the key 504
    // waiting in the session.
    core::setModalRunner([&](QDialog&) {
        ++windows;
        return int(QDialog::Accepted);
    });
    for (const auto& c : cases) {
        // Goes both into the rights entry, such as 'FIRM0' with its quotes, repeated seven times,
        // and into the caption expected in the message.
        const QString code = QLatin1String(c.code);
        SCOPED_TRACE(c.code);
        // Rights that refuse this table.
        td1->CheckUnderRights({QStringList(7, QStringLiteral("'") + code + QStringLiteral("0'")), QStringLiteral("-1"),
                               QStringLiteral("-1")},
                              [&] {
                                  // Cleared inside the callback, just before the pick, so the
                                  // comparison below sees only what came after and demands exactly
                                  // one message.
                                  messages->clear();
                                  D1->SetSelectedKey(504);
                                  EXPECT_EQ(c.pick(*d2, settings), 0);
                                  return true;
                              });
        EXPECT_EQ(windows, 0);
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("У Вас недостатньо прав відкривати таблицю ") + core::TableCaption(code)});
    }
}

TEST_F(DirectoryPickers, AKindThatCannotServeChoosesNothing)
{
    // This local hides the fixture's member of the same name; the test installs its own runner and
    // does not use runWindowWith.
    bool ran = false;
    core::setModalRunner([&](QDialog&) {
        ran = true;
        return int(QDialog::Accepted);
    });
    // The same 504 is the stale choice and the current key passed in, so 0 shows that neither is
    // handed out.
    D1->SetSelectedKey(504);
    framework::UnregisterListWindow(QStringLiteral("TListBankForm"));
    EXPECT_EQ(d2->SelectBank(504, settings), 0);
    // Registered, but with no choose mode.
    framework::RegisterListWindow(QStringLiteral("TListDpiForm"), framework::ListWindowOf<PlainListWindow>());
    // The kind is found and has an opener, but PlainListWindow is no choosable list, so the picker
    // gives 0 without running it.
    EXPECT_EQ(d2->SelectDpi(504, settings), 0);
    EXPECT_FALSE(ran);
    // Unlike a refusal for lack of rights, these two failures are silent.
    EXPECT_TRUE(messages->messages().isEmpty());
}

TEST_F(DirectoryPickers, TheSessionsFirmPickerIsTheFirmList)
{
    // With no picker registered the session answers 0 by itself; RegisterPickers then connects it
    // to the firm list.
    EXPECT_EQ(TD1::PickFirm(0, settings), 0);
    framework::RegisterPickers();
    runWindowWith([](ChooseWindow& window) {
        window.Highlight(503);
        window.Choose();
    });
    EXPECT_EQ(TD1::PickFirm(502, settings), 503);
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen.kind, QStringLiteral("TListFirmForm"));
    // The third step, after "open" and "show select". value() gives an empty string if there is no
    // such step, so a missing move fails the check without reading past the end.
    EXPECT_EQ(seen.steps.value(2), QStringLiteral("locate F_KEY_ID=502"));
}

} // namespace pickertest
