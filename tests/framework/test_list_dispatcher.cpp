// The list dispatcher over a real session and main window: path captions and window
// captions, the ids completed from master documents, the three rights refusals, the key
// table's parameters and presets, one window per caption, modal runs, the windows'
// lifetime, and the menu form's keys reaching the dispatcher through the session's hook.
#include "core/session/ListMenuForm.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>

#include <memory>

namespace listdispatchtest {

// What a list window received from the dispatcher (settings copied).
struct Opened {
    // Carries the registered name, not the C++ type. One template class serves nearly every kind
    // here, so this string is what tells which list the dispatcher chose.
    QString kind;
    QString ident;
    QString caption;
    QStringList paramNames, paramValues, presetNames, presetValues;
    core::SettingsList settings;
    // Turns null when the window is destroyed, so a test can ask whether a window is gone after
    // the dispatcher has deleted it, where a plain pointer would dangle.
    QPointer<QWidget> window;
};
// Grows by one entry per OpenList call, in call order, so its size counts windows created and
// opened. Bringing an existing window forward adds nothing. SetUp and TearDown empty it because it
// outlives the fixture.
QList<Opened> g_opened;

// The open contract as the list windows keep it: caption, settings, state under the ident.
template <class Base>
class RecordingWindow : public Base {
public:
    explicit RecordingWindow(QString kind) : m_kind(std::move(kind)) {}
    // The title is set before the entry is recorded and the state restored last, so a test finds
    // the caption both in g_opened and on the window itself. It is not virtual; recordingCreator
    // calls it through a cast to the concrete window type.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings)
    {
        this->setWindowTitle(caption);
        g_opened << Opened{m_kind, ident, caption, paramNames, paramValues, presetNames, presetValues, settings, this};
        // Goes through the global D1, which the fixture must have set before any window opens. The
        // ident picks the stored state, so a window opened later under the same ident gets the
        // place saved for the earlier one.
        D1->RestoreFormState(ident, {static_cast<QObject*>(this)});
    }

private:
    QString m_kind;
};
using DialogWindow = RecordingWindow<QDialog>;
using PlainWindow = RecordingWindow<QWidget>;

// Builds the two functions the registry keeps for a kind: one makes an empty window, the other
// hands it the open arguments. The dispatcher can therefore place or wrap the window according to
// its mode without knowing its class.
template <class Window>
framework::ListWindowCreator recordingCreator(const QString& kind)
{
    // The kind is captured by value because the function stays in the registry long after the
    // caller's temporary string is gone.
    return {[kind]() -> QWidget* { return new Window(kind); },
            [](QWidget& window, const TListOpenArgs& a) {
                // The cast holds because a creator's second function receives the window made by
                // its first; pairing functions of different Window types would break it. The
                // settings pointer is dereferenced without a check, since the dispatcher throws on
                // missing settings before it opens a window.
                static_cast<Window&>(window).OpenList(a.ident, a.caption, a.paramNames, a.paramValues,
                                                      a.presetNames, a.presetValues, *a.settings);
            }};
}

// SetUp registers and TearDown removes exactly this list, so a kind added here is handled at both
// ends. A kind that a test registers itself needs its own removal in TearDown.
const char* const kRecordedKinds[] = {"TListSchetForm",       "TListDogForm",    "TListNalogInForm",
                                      "TListAvansForm",       "TListFirmForm",   "TListFirmHistoryForm",
                                      "TListSvcIeLogForm",    "TDocDeletedForm", "TOptionsLocalForm"};

// A window class as the subsystems register theirs (framework::ListWindowOf).
class PeriodListWindow : public DialogWindow {
public:
    // ListWindowOf is given the type and no kind, so the window has to be constructible without
    // arguments and name its kind itself.
    PeriodListWindow() : DialogWindow(QStringLiteral("TListPeriodForm")) {}
};

// name=value pairs of two parallel lists.
QStringList pairsOf(const QStringList& names, const QStringList& values)
{
    // Joining the lists lets one comparison cover names, values and their order. A missing value
    // shows as "?": names A and B with the single value 1 give "A=1" and "B=?". Surplus values are
    // not shown.
    QStringList pairs;
    for (int i = 0; i < names.size(); ++i) pairs << names[i] + QLatin1Char('=') + values.value(i, QStringLiteral("?"));
    return pairs;
}

// Runs without the fixture: both functions turn strings into strings, so no session, window or
// rights are involved.
TEST(ListDispatcherTexts, PathCaptionAndListCaption)
{
    // Parts that already are captions come through unchanged, next to a translated part as well as
    // alone, and an empty key gives an empty caption.
    const struct {
        const char* key;
        const char* path;
    } paths[] = {
        {"MY_FIRM>SCHET", "Наші фірми>Рахунки"},
        {"Події", "Події"},
        {"PERIOD>Настройки (період)", "Періоди>Настройки (період)"},
        {"", ""},
    };
    for (const auto& c : paths)
        EXPECT_EQ(TD2::KeyPathCaption(QStringLiteral(">"), QString::fromUtf8(c.key)), QString::fromUtf8(c.path))
            << c.key;
    // Three parts: every one captioned, the separator kept.
    const QString three = TD2::KeyPathCaption(QStringLiteral(">"), QStringLiteral("PERIOD>IMP_CONF>IE_LOG_FILE"));
    EXPECT_EQ(three.split(QLatin1Char('>')).size(), 3);
    // Checks that the middle id was replaced, without fixing the wording of its caption.
    EXPECT_FALSE(three.contains(QStringLiteral("IMP_CONF")));

    // The arguments are path, master's name, period, own firm, user and start date. An empty
    // master's name drops out together with the two blanks that would follow it.
    EXPECT_EQ(FormatListCaption(QStringLiteral("Періоди>Рахунки"), QString(), QStringLiteral("2025"),
                                QStringLiteral("Альфа"), QStringLiteral("Оператор"), QStringLiteral("01.01.2025")),
              QStringLiteral("[Періоди>Рахунки] - 2025\\Альфа | Оператор | 01.01.2025"));
    // Empty period, own firm and user leave their separators standing, while an empty date takes
    // its " | " with it. That is why the expected text ends in one bar and not two.
    EXPECT_EQ(FormatListCaption(QStringLiteral("Договори>Рахунки"), QStringLiteral("Д-15"), QString(), QString(),
                                QString(), QString()),
              QStringLiteral("Д-15  [Договори>Рахунки] - \\ | "));
    // No start date (the zero date of the settings) shows nothing, not "30.12.1899".
    for (const char* none : {"30.12.1899", "", " "})
        EXPECT_EQ(FormatListCaption(QStringLiteral("Періоди>Рахунки"), QString(), QStringLiteral("2025"),
                                    QStringLiteral("Альфа"), QStringLiteral("Оператор"), QString::fromLatin1(none)),
                  QStringLiteral("[Періоди>Рахунки] - 2025\\Альфа | Оператор"))
            << none;
}

// Gives each test a logged-in session, a shown main window, a dispatcher and recording windows in
// place of real lists. The rows are chosen so that each lookup has one recognisable answer: own
// firms 101 and 102 belong to period 1, own firm 201 to period 2.
class ListDispatcherSession : public testsupport::SessionTest {
protected:
    // The order matters: the rows come before the rights that refer to them, and D1, the profile
    // and the main window before the dispatcher that works with them.
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        g_opened.clear();
        // The names with apostrophes are there for the texts: period 2 must appear in a refusal
        // with its quote doubled, and own firm 102 must appear in a caption unchanged.
        td1->RunWrite([&] {
            insert("PERIOD", {"PD_KEY_ID", "PD_SNAME"}, {1, QStringLiteral("2025")});
            insert("PERIOD", {"PD_KEY_ID", "PD_SNAME"}, {2, QStringLiteral("Рік О'Лі")});
            for (auto [key, period, name] : {std::tuple{101, 1, "Альфа"}, std::tuple{102, 1, "Бета «Б'»"},
                                             std::tuple{201, 2, "Гамма"}})
                insert("MY_FIRM", {"M_KEY_ID", "M_PERIOD_ID", "M_SNAME", "M_IS_DELETED"},
                       {key, period, QString::fromUtf8(name), 0});
            insert("USERS", {"U_KEY_ID", "U_SNAME", "U_ADMIN"}, {7, QStringLiteral("Оператор"), 0});
            insert("FIRM", {"F_KEY_ID", "F_SNAME"}, {501, QStringLiteral("Фірма Один")});
            insert("FIRM", {"F_KEY_ID", "F_SNAME"}, {502, QStringLiteral("Фірма Два")});
            // Contract 601 hangs on own firm 102 and firm 502, while the usual settings name own
            // firm 101. A caption showing 102's name therefore proves that the own firm came from
            // the contract.
            insert("DOG", {"D_KEY_ID", "D_MF_ID", "D_F_ID", "D_NUMBER"}, {601, 102, 502, QStringLiteral("Д-15")});
            insert("DOG", {"D_KEY_ID", "D_MF_ID", "D_F_ID", "D_NUMBER"}, {602, 101, 501, QStringLiteral("Д-16")});
            insert("SCHETIN", {"SIN_KEY_ID", "SIN_MF_ID", "SIN_F_ID", "SIN_NUMBER"},
                   {701, 101, 501, QStringLiteral("В-3")});
            // The user may use period 1 and own firms 101 and 102.
            int access = 1;
            // Type 0 goes with a period key and type 1 with own firm keys; access hands out the
            // row keys 1, 2 and 3. Period 2 and own firm 201 get no row, which the refusal tests
            // depend on.
            for (auto [type, code] : {std::pair{0, 1}, std::pair{1, 101}, std::pair{1, 102}})
                insert("USER_ACCESS", {"UA_KEY_ID", "UA_TYPE", "UA_KEY_CODE", "UA_USER_ID"}, {access++, type, code, 7});
        });
        // The codes are the part of a key after its first ">", or the whole key if it has none.
        // RASHOD, NALOG and EXP_CONF>IE_LOG_FILE are absent because tests expect their refusal.
        grantRead({"SCHET", "DOG", "NALOGIN", "AVANS", "FIRM_HIS", "Стерті документи", "IE_LOG_FILE", "FIRM",
                   "PERIOD", "Настройки (локальні)"});

        // The user's profile is one row in memory whose memo field holds an ini text. It has to be
        // posted before the ini object is built over the field.
        profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                              {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
        profile.createDataSet();
        profile.append();
        profile.setValue(QStringLiteral("Ini"), QStringLiteral("[База даних]\nБаза даних: швидка загрузка=1\n"));
        profile.post();
        // The ini object is given the address of the fixture's dataset, so it must go first;
        // TearDown calls FreeProfileIni while the dataset still exists.
        td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));

        // The window is really sized and shown, because the placement tests compare list windows
        // with the actual measures of its MDI area.
        main = std::make_unique<TVEDMainForm>();
        main->resize(1000, 700);
        main->show();
        d2 = std::make_unique<TD2>();
        // Registering a kind again replaces its earlier window, so the recording windows win over
        // any real ones already registered.
        for (const char* kind : kRecordedKinds)
            framework::RegisterListWindow(QLatin1String(kind), recordingCreator<DialogWindow>(QLatin1String(kind)));
        framework::RegisterListWindow(QStringLiteral("TListPeriodForm"), framework::ListWindowOf<PeriodListWindow>());
        // Lets the pending show and layout events run, so that the MDI area has its final size
        // before a test measures it.
        QApplication::processEvents();
    }
    // Undoes SetUp from the dependent objects back to the session, and clears the global state:
    // the modal runner, the registry, g_opened and D1 would otherwise reach into the next test.
    void TearDown() override
    {
        // A test's runner captures locals of the test body by reference. Those are gone by now, so
        // the runner is removed before anything else.
        core::setModalRunner({});
        for (const char* kind : kRecordedKinds) framework::UnregisterListWindow(QLatin1String(kind));
        // One test alone registers this kind, but it is removed after each test. It thus goes even
        // when a failed assertion leaves that test early.
        framework::UnregisterListWindow(QStringLiteral("TListProektForm"));
        framework::UnregisterListWindow(QStringLiteral("TListPeriodForm"));
        // The dispatcher destroys the windows it opened, and these sit in the main window's MDI
        // area, so it goes before the main window.
        d2.reset();
        main.reset();
        g_opened.clear();
        td1->FreeProfileIni();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    // Values are matched to fields by position. The callers here run it inside a RunWrite block;
    // keep to that when adding rows.
    void insert(const char* table, std::initializer_list<const char*> fields, const QVariantList& values)
    {
        QStringList names;
        for (const char* f : fields) names << QString::fromLatin1(f);
        td1->InsertRecord(QString::fromLatin1(table), names, values, false);
    }
    // The user's read rights: exactly these codes, through one group; then logged in.
    void grantRead(std::initializer_list<const char*> codes)
    {
        // The codes become one string of read tokens, which is stored in a single rights column of
        // the group's row.
        QString read;
        for (const char* code : codes) read += core::RightToken(QString::fromUtf8(code), true);
        // A fresh key for each call lets a test change the rights several times without colliding
        // with the groups made before.
        const int group = td1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
        td1->RunWrite([&] {
            // Cuts the user's links to earlier groups, so each call replaces the rights instead of
            // adding to them. The old group rows stay, but nothing links the user to them.
            td1->ExecSqlParams(QStringLiteral("DELETE FROM TBL_GRP WHERE TG_MASTER_TABLE = 'USERS'"), {}, {}, false);
            insert("GRP", {"G_KEY_ID", "G_SNAME", "G_MASTER_TABLE", "G_PERIOD_ID"},
                   {group, QStringLiteral("Група %1").arg(group), QStringLiteral("USERS"), 0});
            // This USERS row belongs to the group, not to a person: it has the group's key and the
            // rights string. The TBL_GRP row below then ties user 7 to the group.
            td1->InsertRecord(QStringLiteral("USERS"), {QStringLiteral("U_GRP_ID"), core::RightColumns().at(0)},
                              {group, read}, false);
            insert("TBL_GRP", {"TG_MASTER_TABLE", "TG_MASTER_ID", "TG_GRP_ID"}, {QStringLiteral("USERS"), 7, group});
        });
        // Runs after the write has finished, so that the session takes its rights from the new
        // rows. Changing the rows without this call would not show in the session.
        td1->LoadUserRights(7);
    }

    // The settings of the menu for period 1, own firm 101 and user 7, plus extra entries.
    static core::SettingsList settingsWith(std::initializer_list<std::pair<const char*, QString>> extra,
                                           bool withSession = true)
    {
        core::SettingsList s;
        s.append(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2025"));
        // Without these two entries the dispatcher has to work out period and own firm itself,
        // from a contract's or an own firm's row.
        if (withSession) {
            s.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
            s.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        }
        s.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        // setValue replaces an entry that is already there, so extra overrides the defaults:
        // PD_KEY_ID given as 2 wins over the 1 appended above. An empty value counts as no key.
        for (const auto& [name, value] : extra) s.setValue(QString::fromLatin1(name), value);
        return s;
    }

    // The list windows (the menu form is none).
    QList<QMdiSubWindow*> listWindows() const
    {
        // Qt returns the subwindows in order of creation unless told otherwise, so at(0) is the
        // oldest list window still open. Tests rely on that order.
        QList<QMdiSubWindow*> list = main->MdiArea()->subWindowList();
        list.removeAll(main->MenuFormWindow());
        return list;
    }
    void showMenuForm()
    {
        // Chooses own firm 102 where settingsWith uses 101, so a result with 102 must have come
        // through the session's current choice. The choices are made before the form is created,
        // and the arranging comes last, when there is a form to arrange.
        td1->OpenLookupQueries();
        td1->SetCurrentPeriod(1);
        td1->SetCurrentMyFirm(102);
        td1->SetCurrentUser(7);
        td1->CreateMenuForm();
        main->ArrangeMdiChildren();
    }

    data::MemDataSet profile;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
};

TEST_F(ListDispatcherSession, RefusalsTellWhyAndOpenNothing)
{
    // The last two cases use the same own firm 201 of period 2. With period 1 in the settings the
    // period check passes and the firm is refused; with no period, 2 is read from the firm and the
    // period is refused first.
    const struct {
        const char* key;
        core::SettingsList settings;
        // Null means that the start of the text and the two separators are checked, not the whole
        // wording.
        const char* message;
    } cases[] = {
        // The right checked is that of the list's own table; the message names the whole path.
        {"MY_FIRM>RASHOD", settingsWith({}), "У Вас недостатньо прав відкривати таблицю Наші фірми>Видаткові"},
        {"PERIOD>EXP_CONF>IE_LOG_FILE", settingsWith({}), nullptr},
        // A period he may not use, its name quoted with the inner quote doubled.
        {"PERIOD>SCHET", settingsWith({{"PD_KEY_ID", QStringLiteral("2")}, {"M_KEY_ID", QString()}}),
         "У Вас немає прав доступу до періоду 'Рік О''Лі'"},
        // An own firm outside his list, in a period he may use.
        {"MY_FIRM>SCHET", settingsWith({{"M_KEY_ID", QStringLiteral("201")}, {"PD_KEY_ID", QStringLiteral("1")}}),
         "У Вас немає прав доступу до нашої фірми 'Гамма'"},
        // No period in the settings: it comes from the own firm, and is refused.
        {"MY_FIRM>SCHET", settingsWith({{"M_KEY_ID", QStringLiteral("201")}}, false),
         "У Вас немає прав доступу до періоду 'Рік О''Лі'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Messages add up over calls, and each case expects exactly one, so the list is emptied
        // first.
        messages->clear();
        d2->OpenTableList(QString::fromUtf8(c.key), false, &c.settings);
        if (!c.message) {
            ASSERT_EQ(messages->messages().size(), 1);
            EXPECT_TRUE(messages->messages()[0].text.startsWith(QStringLiteral("У Вас недостатньо прав відкривати таблицю ")));
            EXPECT_EQ(messages->messages()[0].text.count(QLatin1Char('>')), 2);
        } else {
            ASSERT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.message)});
        }
        EXPECT_EQ(messages->messages()[0].kind, core::MsgKind::Information);
        EXPECT_EQ(messages->messages()[0].buttons, core::mbOK);
        EXPECT_TRUE(g_opened.isEmpty());
        EXPECT_TRUE(listWindows().isEmpty());
    }
}

TEST_F(ListDispatcherSession, TheReadRightIsThatOfTheRightTokenOnly)
{
    // Read on SCHET alone opens "MY_FIRM>SCHET"; read on MY_FIRM alone does not.
    grantRead({"SCHET"});
    const core::SettingsList settings = settingsWith({});
    d2->OpenTableList(QStringLiteral("MY_FIRM>SCHET"), false, &settings);
    EXPECT_TRUE(messages->messages().isEmpty());
    ASSERT_EQ(g_opened.size(), 1);

    grantRead({"MY_FIRM"});
    // The token of this key is SCHET, so the right on its master's side of the path does not help.
    // The count below stays at 1 because g_opened is not emptied between the calls.
    d2->OpenTableList(QStringLiteral("FIRM>SCHET"), false, &settings);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У Вас недостатньо прав відкривати таблицю Фірми>Рахунки")});
    EXPECT_EQ(g_opened.size(), 1);

    // Of a three-part key the token is everything after the first ">".
    grantRead({"IE_LOG_FILE"});
    messages->clear();
    d2->OpenTableList(QStringLiteral("PERIOD>IMP_CONF>IE_LOG_FILE"), false, &settings);
    // With IE_LOG_FILE alone the one message is the refusal. The token looked up is
    // "IMP_CONF>IE_LOG_FILE", and a right on its last part does not cover it.
    EXPECT_EQ(messages->messages().size(), 1);
    grantRead({"IMP_CONF>IE_LOG_FILE"});
    messages->clear();
    d2->OpenTableList(QStringLiteral("PERIOD>IMP_CONF>IE_LOG_FILE"), false, &settings);
    EXPECT_TRUE(messages->messages().isEmpty());
    ASSERT_EQ(g_opened.size(), 2);
    EXPECT_EQ(g_opened[1].kind, QStringLiteral("TListSvcIeLogForm"));
}

TEST_F(ListDispatcherSession, KeysOutsideTheTableOpenNothingAndAListNotBuiltYetSaysSo)
{
    grantRead({"U_ADMIN"});
    const core::SettingsList settings = settingsWith({});
    // Not in the table (the comparison is exact).
    for (const char* key : {"NOSUCH", "FIRM>NOSUCH", "period>schet", "PERIOD>SCHET "}) {
        SCOPED_TRACE(key);
        EXPECT_NO_THROW(d2->OpenTableList(QString::fromLatin1(key), false, &settings));
        EXPECT_NO_THROW(d2->OpenTableList(QString::fromLatin1(key), true, &settings));
        EXPECT_TRUE(messages->messages().isEmpty());
        EXPECT_TRUE(g_opened.isEmpty());
        EXPECT_TRUE(listWindows().isEmpty());
    }
    // In the table with no window registered (its subsystem left out of the build): the user
    // is told in the menu's words or the table's caption, never the key; nothing opens. The
    // kinds are taken out here, as the full program registers a window for every key.
    grantRead({"U_ADMIN", "STAND", "EXP_CONF", "Настройки (період)"});
    // The texts differ in kind: lists are announced as "Список", the options window as "Вікно".
    // Two keys share one window kind, so the message has to follow from the key's caption and not
    // from its master.
    const struct {
        const char* key;
        const char* kind;
        const char* text;
    } notBuilt[] = {
        {"PERIOD>STAND", "TListStandForm", "Список «Стенди» у цій версії програми ще не відкривається."},
        {"FIRM>STAND", "TListStandForm", "Список «Стенди» у цій версії програми ще не відкривається."},
        {"PERIOD>EXP_CONF", "TListSvcExportDSForm", "Список «Експорт - настройки» у цій версії програми ще не відкривається."},
        {"PERIOD>Настройки (період)", "TOptionsForm",
         "Вікно «Настройки (період)» у цій версії програми ще не відкривається."},
    };
    for (const auto& c : notBuilt) {
        SCOPED_TRACE(c.key);
        framework::UnregisterListWindow(QString::fromLatin1(c.kind));
        messages->clear();
        EXPECT_NO_THROW(d2->OpenTableList(QString::fromUtf8(c.key), false, &settings));
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_TRUE(g_opened.isEmpty());
        EXPECT_TRUE(listWindows().isEmpty());
    }
    // Without a settings list nothing else happens.
    try {
        // Caught by hand because the text is checked too; the line after the call is reached only
        // if nothing was thrown, and then fails the test.
        d2->OpenTableList(QStringLiteral("PERIOD>SCHET"), false, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Помилка програми. Настройки не передані в параметрі!"));
    }
    EXPECT_TRUE(g_opened.isEmpty());
}

TEST_F(ListDispatcherSession, KeysGiveTheirWindowCaptionIdentParametersAndPresets)
{
    // A null caption or ident is not compared, while parameters and presets are, including their
    // order. The ident is the path caption plus the period key, as in "Періоди>Рахунки: 1", so it
    // stays the same whichever firm, user or date the caption names.
    const struct {
        const char* key;
        core::SettingsList settings;
        const char* kind;
        const char* caption;
        const char* ident;
        // In the SCHET and DOG lists the start date travels as a parameter under PERIOD and
        // MY_FIRM, but not under a contract or a firm, where the master's key limits the list.
        QStringList params;
        // Presets carry what is known from the master. Contract 601 has firm 502, hence
        // S_F_ID=502, followed by the master's table and key.
        QStringList presets;
    } cases[] = {
        {"PERIOD>SCHET", settingsWith({}), "TListSchetForm",
         "[Періоди>Рахунки] - 2025\\Альфа | Оператор | 01.01.2025", "Періоди>Рахунки: 1",
         {"M_PERIOD_ID=1", "S_DDATE=01.01.2025", "TP_PERIOD_ID=1", "TP_CATEGORY=SchetType"}, {}},
        // Only the contract is known: own firm, period and firm come from it.
        {"DOG>SCHET", settingsWith({{"D_KEY_ID", QStringLiteral("601")}}, false), "TListSchetForm",
         "Д-15  [Договори>Рахунки] - 2025\\Бета «Б'» | Оператор | 01.01.2025", "Договори>Рахунки: 1",
         {"D_KEY_ID=601", "TP_PERIOD_ID=1", "TP_CATEGORY=SchetType"},
         {"S_F_ID=502", "TS_MASTER_TABLE=DOG", "TS_MASTER_ID=601"}},
        {"FIRM>DOG", settingsWith({{"F_KEY_ID", QStringLiteral("501")}}), "TListDogForm",
         "Фірма Один  [Фірми>Договори] - 2025\\Альфа | Оператор | 01.01.2025", "Фірми>Договори: 1",
         {"F_KEY_ID=501", "TP_PERIOD_ID=1", "TP_CATEGORY=DogType"}, {"D_F_ID=501"}},
        {"PERIOD>DOG", settingsWith({}), "TListDogForm", "[Періоди>Договори] - 2025\\Альфа | Оператор | 01.01.2025",
         "Періоди>Договори: 1", {"M_PERIOD_ID=1", "D_DDATE=01.01.2025", "TP_PERIOD_ID=1", "TP_CATEGORY=DogType"}, {}},
        {"MY_FIRM>DOG", settingsWith({}), "TListDogForm", "[Наші фірми>Договори] - 2025\\Альфа | Оператор | 01.01.2025",
         "Наші фірми>Договори: 1", {"M_KEY_ID=101", "D_DDATE=01.01.2025", "TP_PERIOD_ID=1", "TP_CATEGORY=DogType"},
         {}},
        // The firm comes from the incoming invoice; its list takes the one parameter.
        {"SCHETIN>NALOGIN", settingsWith({{"SIN_KEY_ID", QStringLiteral("701")}}), "TListNalogInForm",
         "В-3  [Вхідні рахунки>Вхідні податкові] - 2025\\Альфа | Оператор | 01.01.2025", nullptr,
         {"SIN_KEY_ID=701"}, {"NIN_F_ID=501", "TS_MASTER_TABLE=SCHETIN", "TS_MASTER_ID=701"}},
        {"SCHETIN>AVANS", settingsWith({{"SIN_KEY_ID", QStringLiteral("701")}}), "TListAvansForm", nullptr, nullptr,
         {"SIN_KEY_ID=701"}, {"AV_F_ID=501", "TS_MASTER_TABLE=SCHETIN", "TS_MASTER_ID=701"}},
        // Other masters: the path caption alone.
        {"FIRM_HIS", settingsWith({}), "TListFirmHistoryForm", nullptr, nullptr,
         {"FH_DDATEFH_DDATE=01.01.2025", "FILTER_FF_KEY_ID=-1", "TP_CATEGORY=FirmHistoryName", "TP_PERIOD_ID=0",
          "G_MASTER_TABLE=FIRM_HIS", "G_PERIOD_ID=0"},
         {}},
        {"Стерті документи", settingsWith({}), "TDocDeletedForm", "Стерті документи", "Стерті документи: 1",
         {"M_PERIOD_ID=1"}, {}},
        {"IMP_CONF>IE_LOG_FILE", settingsWith({{"IMP_KEY_ID", QStringLiteral("44")}}), "TListSvcIeLogForm", nullptr,
         nullptr, {"IELF_CONF_TABLE=IMP_CONF", "PD_KEY_ID=1", "IELF_CONF_ID=44"}, {}},
        {"Настройки (локальні)", settingsWith({}), "TOptionsLocalForm", "Настройки (локальні)",
         "Настройки (локальні): 1", {}, {}},
        {"PERIOD", settingsWith({}), "TListPeriodForm", "[Періоди] - 2025\\Альфа | Оператор | 01.01.2025",
         "Періоди: 1", {}, {"PD_KEY_ID=1"}},
        // A firm list under no firm: the name's place stays empty, without the two blanks.
        {"FIRM", settingsWith({}), "TListFirmForm", "[Фірми] - 2025\\Альфа | Оператор | 01.01.2025", "Фірми: 1",
         {"G_MASTER_TABLE=FIRM", "G_PERIOD_ID=0", "F_IS_DELETED=0", "TP_PERIOD_ID=0", "TP_CATEGORY=FirmType",
          "FILTER_FF_TYPE=-1", "FILTER_FF_MASTER_USER=-1"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Makes index 0 this case's window. The windows of earlier cases stay open, so a new case
        // needs a caption of its own; otherwise the old window would come forward and nothing
        // would be recorded.
        g_opened.clear();
        d2->OpenTableList(QString::fromUtf8(c.key), false, &c.settings);
        EXPECT_TRUE(messages->messages().isEmpty()) << messages->texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(g_opened.size(), 1);
        const Opened& o = g_opened[0];
        EXPECT_EQ(o.kind, QString::fromLatin1(c.kind));
        if (c.caption) {
            EXPECT_EQ(o.caption, QString::fromUtf8(c.caption));
        }
        if (c.ident) {
            EXPECT_EQ(o.ident, QString::fromUtf8(c.ident));
        }
        EXPECT_EQ(pairsOf(o.paramNames, o.paramValues), c.params);
        EXPECT_EQ(pairsOf(o.presetNames, o.presetValues), c.presets);
        // The settings travel as given.
        EXPECT_EQ(o.settings, c.settings);
        // An MDI child of the main window.
        ASSERT_TRUE(o.window);
        // The list window does not sit in the MDI area directly: its parent is the subwindow that
        // the dispatcher wrapped around it.
        auto* sub = qobject_cast<QMdiSubWindow*>(o.window->parentWidget());
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->mdiArea(), main->MdiArea());
        EXPECT_TRUE(sub->isVisible());
    }
}

TEST_F(ListDispatcherSession, OneWindowPerCaptionBroughtForwardAgain)
{
    // The two settings differ in the firm's key alone. Its name goes into the caption, and the
    // caption decides whether a window is already open.
    const core::SettingsList firmOne = settingsWith({{"F_KEY_ID", QStringLiteral("501")}});
    const core::SettingsList firmTwo = settingsWith({{"F_KEY_ID", QStringLiteral("502")}});
    d2->OpenTableList(QStringLiteral("FIRM>SCHET"), false, &firmOne);
    ASSERT_EQ(g_opened.size(), 1);
    QPointer<QWidget> first = g_opened[0].window;
    // Another firm: another caption, a second window.
    d2->OpenTableList(QStringLiteral("FIRM>SCHET"), false, &firmTwo);
    ASSERT_EQ(g_opened.size(), 2);
    ASSERT_EQ(listWindows().size(), 2);
    EXPECT_EQ(main->MdiArea()->activeSubWindow()->widget(), g_opened[1].window.data());

    // The same list again: the first one comes forward, in either mode, nothing is created.
    bool ranModal = false;
    // Records whether a modal run was started. Its immediate answer also keeps the test from
    // waiting for a user should that happen.
    core::setModalRunner([&](QDialog&) {
        ranModal = true;
        return int(core::mrCancel);
    });
    for (bool modal : {false, true}) {
        d2->OpenTableList(QStringLiteral("FIRM>SCHET"), modal, &firmOne);
        EXPECT_EQ(g_opened.size(), 2);
        EXPECT_EQ(listWindows().size(), 2);
        ASSERT_TRUE(first);
        EXPECT_EQ(main->MdiArea()->activeSubWindow()->widget(), first.data());
        // Puts the second window in front again, so the next pass has to bring the first one
        // forward and cannot find it active from the pass before.
        main->MdiArea()->setActiveSubWindow(listWindows().at(1));
    }
    EXPECT_FALSE(ranModal);

    // Closed by the user, it goes; the next call makes a new one.
    listWindows().at(0)->close();
    QApplication::processEvents();
    // Closing schedules the deletion. No event loop is running in the test, so processEvents alone
    // may leave the deletion pending; sending this event type explicitly carries it out.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    d2->OpenTableList(QStringLiteral("FIRM>SCHET"), false, &firmOne);
    EXPECT_EQ(g_opened.size(), 3);
    EXPECT_TRUE(messages->messages().isEmpty());
}

TEST_F(ListDispatcherSession, TheWindowRestoresItsPlaceUnderTheIdentOfItsPeriod)
{
    const core::SettingsList settings = settingsWith({});
    showMenuForm();
    QMdiSubWindow* menu = main->MenuFormWindow();
    ASSERT_NE(menu, nullptr);
    // Positions are compared in the coordinates of the viewport, where the subwindows live. Both
    // expected rectangles are derived from it, so the test does not depend on screen or style.
    const QRect area = main->MdiArea()->viewport()->rect();

    d2->OpenTableList(QStringLiteral("PERIOD>SCHET"), false, &settings);
    ASSERT_EQ(g_opened.size(), 1);
    auto* sub = qobject_cast<QMdiSubWindow*>(g_opened[0].window->parentWidget());
    ASSERT_NE(sub, nullptr);
    // Beside the menu form.
    EXPECT_EQ(sub->geometry(), QRect(menu->width(), 0, area.width() - menu->width(), area.height()));

    // Kept maximized under its ident, it comes back over the whole area.
    sub->showMaximized();
    // Saved before the deletion below, which takes the list window along with its subwindow. The
    // key is the ident that the window was opened with.
    td1->SaveFormState(g_opened[0].ident, {static_cast<QObject*>(g_opened[0].window.data())});
    // With the window gone its caption is free again, so the next call builds a new one, and that
    // one reads the saved state in OpenList.
    delete sub;
    d2->OpenTableList(QStringLiteral("PERIOD>SCHET"), false, &settings);
    ASSERT_EQ(g_opened.size(), 2);
    sub = qobject_cast<QMdiSubWindow*>(g_opened[1].window->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->geometry(), QRect(0, 0, area.width(), area.height()));
}

TEST_F(ListDispatcherSession, ModalWindowsRunCentredAndGoWhenClosed)
{
    // A plain widget instead of a dialog, to cover the case in which the dispatcher has to supply
    // the dialog around the list itself.
    framework::RegisterListWindow(QStringLiteral("TListProektForm"),
                                  recordingCreator<PlainWindow>(QStringLiteral("TListProektForm")));
    grantRead({"SCHET", "PROEKT"});
    const core::SettingsList settings = settingsWith({});
    const QPoint centre = main->screen()->availableGeometry().center();
    const struct {
        const char* key;
        // True where the list window is run directly, false where it is a child of a dialog made
        // for it.
        bool windowIsTheDialog;
    } cases[] = {{"PERIOD>SCHET", true}, {"PERIOD>PROEKT", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        g_opened.clear();
        int runs = 0;
        // Takes the place of the real modal loop. The dialog is checked in here because it exists,
        // ready but not yet shown, only during this call; afterwards the window is destroyed.
        core::setModalRunner([&](QDialog& dialog) {
            ++runs;
            EXPECT_EQ(g_opened.size(), 1);
            // An EXPECT does not stop the function, and ASSERT cannot be used in a lambda that
            // returns a value, so this guards the index below.
            if (g_opened.isEmpty()) return int(core::mrCancel);
            QWidget* window = g_opened[0].window;
            EXPECT_EQ(&dialog == window, c.windowIsTheDialog);
            // Qt does not count a widget as its own ancestor, so the case where the list window is
            // the dialog has to be allowed separately.
            EXPECT_TRUE(dialog.isAncestorOf(window) || &dialog == window);
            EXPECT_TRUE(dialog.isWindow());
            EXPECT_EQ(qobject_cast<QMdiSubWindow*>(window->parentWidget()), nullptr);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.size(), QSize(800, 600));
            EXPECT_EQ(dialog.geometry().center(), centre);
            EXPECT_EQ(dialog.windowTitle(), g_opened[0].caption);
            EXPECT_TRUE(listWindows().isEmpty());
            return int(core::mrOk);
        });
        d2->OpenTableList(QString::fromLatin1(c.key), true, &settings);
        EXPECT_EQ(runs, 1);
        ASSERT_EQ(g_opened.size(), 1);
        // The call returned after the run, and the window is gone.
        EXPECT_FALSE(g_opened[0].window);
        EXPECT_TRUE(messages->messages().isEmpty());
    }
}

TEST_F(ListDispatcherSession, AFailedOpenPassesOnAndLeavesNoWindow)
{
    // Replaces the fixture's recording window with one that is created normally and then throws on
    // opening, the point where a half-open window could be left behind.
    framework::RegisterListWindow(QStringLiteral("TListSchetForm"),
                                  {[]() -> QWidget* { return new QDialog; },
                                   [](QWidget&, const TListOpenArgs&) { throw VedError(QStringLiteral("немає запиту")); }});
    const core::SettingsList settings = settingsWith({});
    // The modal pass needs no runner: the list is opened before the modal run starts, so the
    // exception comes first.
    for (bool modal : {false, true}) {
        EXPECT_THROW(d2->OpenTableList(QStringLiteral("PERIOD>SCHET"), modal, &settings), VedError);
        EXPECT_TRUE(listWindows().isEmpty());
        // The search goes through all descendants of the main window and would also find a dialog
        // that never got a subwindow.
        EXPECT_TRUE(main->findChildren<QDialog*>().isEmpty());
    }
}

TEST_F(ListDispatcherSession, TheSharedModuleOwnsItsWindowsAndItsHook)
{
    const core::SettingsList settings = settingsWith({});
    d2->OpenTableList(QStringLiteral("PERIOD>SCHET"), false, &settings);
    ASSERT_EQ(g_opened.size(), 1);
    QPointer<QWidget> window = g_opened[0].window;
    ASSERT_TRUE(window);

    // Through the session's hook while the module lives.
    td1->OpenTableList(QStringLiteral("PERIOD>DOG"), false, settings);
    ASSERT_EQ(g_opened.size(), 2);
    EXPECT_TRUE(messages->messages().isEmpty());

    // Destroys the windows whichever way they were opened: the first came by a direct call, the
    // second through the hook.
    d2.reset();
    EXPECT_FALSE(window);
    EXPECT_FALSE(g_opened[1].window);
    EXPECT_TRUE(listWindows().isEmpty());
    // With it gone the session has no dispatcher and refuses.
    td1->OpenTableList(QStringLiteral("PERIOD>DOG"), false, settings);
    EXPECT_EQ(g_opened.size(), 2);
    // The user does have the right to this list. The refusal here comes from the missing
    // dispatcher, in the same words as a missing right.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У Вас недостатньо прав відкривати таблицю Періоди>Договори")});
}

TEST_F(ListDispatcherSession, MenuKeysReachTheDispatcher)
{
    showMenuForm();
    TListMenuForm* menu = td1->MenuForm();
    ASSERT_NE(menu, nullptr);

    menu->OpenMenuKey(QStringLiteral("MY_FIRM>SCHET"));
    EXPECT_TRUE(messages->messages().isEmpty()) << messages->texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(g_opened.size(), 1);
    const Opened& o = g_opened[0];
    EXPECT_EQ(o.kind, QStringLiteral("TListSchetForm"));
    EXPECT_EQ(o.ident, QStringLiteral("Наші фірми>Рахунки: 1"));
    // The menu form supplies the date, so it is read from the recorded settings and the expected
    // caption and parameter are built from it, rather than fixing a date here.
    const QString startDate = o.settings.value(QStringLiteral("Інтерфейс: початкова дата відображення"));
    EXPECT_EQ(o.caption, FormatListCaption(QStringLiteral("Наші фірми>Рахунки"), QString(), QStringLiteral("2025"),
                                           QStringLiteral("Бета «Б'»"), QStringLiteral("Оператор"), startDate));
    // Own firm 102 is the session's choice from showMenuForm, which shows that the menu passed on
    // the current selection.
    EXPECT_EQ(pairsOf(o.paramNames, o.paramValues),
              (QStringList{QStringLiteral("M_KEY_ID=102"), QStringLiteral("S_DDATE=") + startDate,
                           QStringLiteral("TP_PERIOD_ID=1"), QStringLiteral("TP_CATEGORY=SchetType")}));
    auto* sub = qobject_cast<QMdiSubWindow*>(o.window->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->x(), main->MenuFormWindow()->width());

    // The same menu row again brings it forward.
    main->MdiArea()->setActiveSubWindow(main->MenuFormWindow());
    menu->OpenMenuKey(QStringLiteral("MY_FIRM>SCHET"));
    EXPECT_EQ(g_opened.size(), 1);
    EXPECT_EQ(main->MdiArea()->activeSubWindow(), sub);

    // A menu list the user may not read is refused with its path caption.
    menu->OpenMenuKey(QStringLiteral("MY_FIRM>NALOG"));
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("У Вас недостатньо прав відкривати таблицю ") +
                          TD2::KeyPathCaption(QStringLiteral(">"), QStringLiteral("MY_FIRM>NALOG"))});
    EXPECT_EQ(g_opened.size(), 1);
}

} // namespace listdispatchtest
