// Rights strings, the combined rights check by action kind, and the update pass that
// keeps actions disabled when the rights deny them.
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct RightsTokenCase {
    const char* rights;
    const char* code;
    bool granted;
};

const RightsTokenCase kRightsTokenCases[] = {
    {"'SCHET-1''TOVAR0'", "SCHET", true},
    {"'SCHET-1''TOVAR0'", "TOVAR", false},
    {"'SCHET-1''TOVAR0'", "FIRM", false},
    {"'SCHET-1''TOVAR0''U_ADMIN'", "SCHET", true},
    {"'SCHET-1''TOVAR0''U_ADMIN'", "TOVAR", true},
    {"'SCHET-1''TOVAR0''U_ADMIN'", "FIRM", true},
    // Granted in one group and denied in another: the denial wins, unless administrator.
    {"'SCHET-1','SCHET0'", "SCHET", false},
    {"'SCHET-1','SCHET0','U_ADMIN'", "SCHET", true},
    // The word alone, wherever it stands, makes an administrator.
    {"xU_ADMINx", "FIRM", true},
    // An empty code is granted whatever the string holds.
    {"", "", true},
    {"'0'", "", true},
    // Tokens are whole: a longer code's token neither grants nor denies a shorter one.
    {"'SCHETIN-1'", "SCHET", false},
    {"'NALOG-1''NALOG_KOREG0'", "NALOG", true},
    {"'NALOG-1''NALOG_KOREG0'", "NALOG_KOREG", false},
    // Groups' strings joined with commas.
    {"'FIRM-1','TOVAR-1'", "TOVAR", true},
    // Codes compare exactly, letter case included; settings-object codes are Ukrainian texts.
    {"'schet-1'", "SCHET", false},
    {"'Події-1''Настройки (період)0'", "Події", true},
    {"'Події-1''Настройки (період)0'", "Настройки (період)", false},
    // A quote inside a code is doubled as in an SQL literal.
    {"'O''K-1'", "O'K", true},
    {"'O'K-1'", "O'K", false},
    {"", "FIRM", false},
};

TEST(RightsToken, TokenCases)
{
    for (const RightsTokenCase& c : kRightsTokenCases) {
        const QString rights = QString::fromUtf8(c.rights);
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(core::HasRightToken(code, rights), c.granted) << c.rights << " / " << c.code;
        EXPECT_EQ(TD1::HasRightToken(code, rights), c.granted) << c.rights << " / " << c.code;
    }
    EXPECT_EQ(core::RightToken(QStringLiteral("MY_FIRM"), true), QStringLiteral("'MY_FIRM-1'"));
    EXPECT_EQ(core::RightToken(QStringLiteral("MY_FIRM"), false), QStringLiteral("'MY_FIRM0'"));
}

// Seven rights strings in which exactly the listed kinds grant code "T".
QStringList rightsGranting(std::initializer_list<core::RightKind> kinds)
{
    QStringList rights(core::kRightKindCount, QStringLiteral("'T0'"));
    for (core::RightKind k : kinds) rights[static_cast<int>(k)] = QStringLiteral("'T-1'");
    return rights;
}

QStringList rightsAll()
{
    using K = core::RightKind;
    return rightsGranting({K::Read, K::Write, K::Insert, K::Edit, K::Delete, K::Print, K::Export});
}

// Each kind bit and the right it needs besides read (Read alone for the looking ones).
struct RightsBitCase {
    unsigned bit;
    std::vector<core::RightKind> needs;
    bool needsConnection;
    bool needsRows;
    bool needsSingleRow;
};

TEST(RightsCheck, EachKindNeedsReadAndItsOwnRights)
{
    using K = core::RightKind;
    const RightsBitCase cases[] = {
        {core::akSelect, {}, true, false, false},
        {core::akOpen, {}, true, false, false},
        {core::akNew, {K::Insert}, false, false, false},
        {core::akEdit, {K::Edit}, false, true, true},
        {core::akSave, {K::Write}, false, false, false},
        {core::akFind, {}, true, false, false},
        {core::akPrint, {K::Print}, false, true, true},
        {core::akDelete, {K::Delete}, false, true, false},
        {core::akNewChild, {K::Insert}, false, false, false},
        {core::akRefresh, {}, true, false, false},
        {core::akFilter, {}, true, false, false},
        {core::akExport, {K::Export}, false, true, false},
        {core::akGroupChange, {K::Edit, K::Write}, false, true, false},
    };
    const core::ActionDataState fine{true, true};
    const QString code = QStringLiteral("T");
    for (const RightsBitCase& c : cases) {
        SCOPED_TRACE(c.bit);
        QStringList exact(core::kRightKindCount, QStringLiteral("'T0'"));
        exact[0] = QStringLiteral("'T-1'");
        for (K k : c.needs) exact[static_cast<int>(k)] = QStringLiteral("'T-1'");
        EXPECT_TRUE(core::CheckActionRights(exact, code, 1, c.bit, fine));
        // Without read nothing passes, every other right granted.
        QStringList noRead = rightsAll();
        noRead[0] = QStringLiteral("'T0'");
        EXPECT_FALSE(core::CheckActionRights(noRead, code, 1, c.bit, fine));
        // Each needed right taken away alone refuses.
        for (K k : c.needs) {
            QStringList missing = rightsAll();
            missing[static_cast<int>(k)] = QStringLiteral("'T0'");
            EXPECT_FALSE(core::CheckActionRights(missing, code, 1, c.bit, fine)) << static_cast<int>(k);
        }
        const QStringList all = rightsAll();
        EXPECT_EQ(core::CheckActionRights(all, code, 1, c.bit, core::ActionDataState{true, false}), !c.needsConnection);
        EXPECT_EQ(core::CheckActionRights(all, code, 1, c.bit, core::ActionDataState{false, true}), !c.needsRows);
        EXPECT_EQ(core::CheckActionRights(all, code, 2, c.bit, fine), !c.needsSingleRow);
        EXPECT_EQ(core::CheckActionRights(all, code, 0, c.bit, fine), !c.needsSingleRow);
    }
}

TEST(RightsCheck, CombinedKinds)
{
    using K = core::RightKind;
    const core::ActionDataState fine{true, true};
    const QString code = QStringLiteral("T");
    struct Case {
        unsigned kinds;
        QStringList rights;
        bool granted;
    };
    const Case cases[] = {
        {0, QStringList(core::kRightKindCount, QString()), true},          // no bit: granted
        {12, rightsGranting({K::Read, K::Insert, K::Edit}), true},         // copy: new and edit
        {12, rightsGranting({K::Read, K::Insert}), false},
        {24, rightsGranting({K::Read, K::Edit, K::Write}), true},          // edit and save
        {24, rightsGranting({K::Read, K::Edit}), false},
        {144, rightsGranting({K::Read, K::Write, K::Delete}), true},       // save and delete
        {144, rightsGranting({K::Read, K::Delete}), false},
        {4, rightsGranting({K::Insert}), false},                           // insert without read
        {core::akSave, QStringList{QStringLiteral("'U_ADMIN'")}, false},   // admin in read only
        {core::akSave, QStringList(core::kRightKindCount, QStringLiteral("'U_ADMIN'")), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::CheckActionRights(c.rights, code, 1, c.kinds, fine), c.granted) << c.kinds;
    // An empty code is no object: every kind is granted without any right.
    EXPECT_TRUE(core::CheckActionRights(QStringList(), QString(), 1, core::akSave | core::akDelete, fine));
}

// A session whose user holds rights through a group, for the checks against real datasets.
// What an action's work throws is told from the action's own slot, naming the window that
// holds the action; nothing passes through Qt's frames to the caller of trigger() (they do not
// unwind an exception), and a silent abort says nothing.
TEST(ActionWork, WhatTheWorkThrowsIsToldFromTheActionsOwnSlot)
{
    QList<core::MessageRequest> shown;
    core::setMessageAnswerer([&shown](const core::MessageRequest& r) {
        shown << r;
        return int(core::mrOk);
    });
    QWidget form;
    form.setWindowTitle(QStringLiteral("Рахунки"));
    auto* act = new QAction(QStringLiteral("Записати"), &form);
    bool abort = false;
    core::SetActionExecute(act, [&abort] {
        if (abort) throw AbortError();
        throw VedError(QStringLiteral("Запис не вдався"));
    });
    EXPECT_NO_THROW(act->trigger());
    abort = true;
    EXPECT_NO_THROW(act->trigger());
    core::setMessageAnswerer({});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Виникла помилка у Рахунки: \r\n'Запис не вдався'."));
}

class RightsSessionTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        testsupport::SessionTest::SetUp();
        D1 = td1.get();
    }
    void TearDown() override
    {
        D1 = nullptr;
        testsupport::SessionTest::TearDown();
    }
    int addUser(const QString& name, bool admin)
    {
        const int key = td1->GetGeneratorValue(QStringLiteral("USERS_KEY_GEN"), true);
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN")},
                          {key, name, admin ? -1 : 0}, true);
        return key;
    }
    // A group whose rights row holds rights in the seven kinds' columns, with user as member.
    void addGroup(int user, const QStringList& rights)
    {
        const int group = td1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
        td1->InsertRecord(QStringLiteral("GRP"),
                          {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                           QStringLiteral("G_PERIOD_ID")},
                          {group, QStringLiteral("Група %1").arg(group), QStringLiteral("USERS"), 0}, true);
        QStringList fields{QStringLiteral("U_GRP_ID")};
        QVariantList values{group};
        for (int i = 0; i < rights.size(); ++i) {
            fields << core::RightColumns().at(i);
            values << rights.at(i);
        }
        td1->InsertRecord(QStringLiteral("USERS"), fields, values, true);
        td1->InsertRecord(QStringLiteral("TBL_GRP"),
                          {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                          {QStringLiteral("USERS"), user, group}, true);
    }
};

TEST_F(RightsSessionTest, DatasetStateFromRealQueriesAndTheConnection)
{
    const int user = addUser(QStringLiteral("Оператор"), false);
    addGroup(user, rightsAll().replaceInStrings(QStringLiteral("'T"), QStringLiteral("'FIRM")));
    td1->LoadUserRights(user);
    ASSERT_TRUE(td1->HasEditRight(QStringLiteral("FIRM")));
    ASSERT_FALSE(td1->HasReadRight(QStringLiteral("TOVAR")));

    auto empty = td1->NewQuery();
    empty->setSql(QStringLiteral("SELECT * FROM FIRM"));
    empty->open();
    ASSERT_TRUE(empty->isEmpty());
    auto rows = td1->NewQuery();
    rows->setSql(QStringLiteral("SELECT * FROM RDB$DATABASE"));
    rows->open();
    auto closed = td1->NewQuery();
    closed->setSql(QStringLiteral("SELECT * FROM RDB$DATABASE"));

    const QString firm = QStringLiteral("FIRM");
    for (unsigned kinds : {core::akEdit, core::akDelete, core::akPrint, core::akExport, core::akGroupChange}) {
        EXPECT_FALSE(td1->CheckActionRight(firm, 1, kinds, empty.get())) << kinds;
        EXPECT_FALSE(td1->CheckActionRight(firm, 1, kinds, closed.get())) << kinds;
        EXPECT_TRUE(td1->CheckActionRight(firm, 1, kinds, rows.get())) << kinds;
        EXPECT_TRUE(td1->CheckActionRight(firm, 1, kinds)) << kinds;
    }
    EXPECT_TRUE(td1->CheckActionRight(firm, 1, core::akNew, empty.get()));
    EXPECT_FALSE(td1->CheckActionRight(firm, 2, core::akEdit, rows.get()));
    EXPECT_TRUE(td1->CheckActionRight(firm, 2, core::akDelete, rows.get()));
    EXPECT_FALSE(td1->CheckActionRight(QStringLiteral("TOVAR"), 1, core::akNew, nullptr));

    // The in-memory dataset of an editor counts the same way.
    data::MemDataSet mem;
    data::FieldDef key;
    key.name = QStringLiteral("K");
    key.kind = data::FieldKind::Integer;
    mem.setFieldDefs({key});
    EXPECT_FALSE(td1->CheckActionRight(firm, 1, core::akDelete, &mem));
    mem.createDataSet();
    EXPECT_FALSE(td1->CheckActionRight(firm, 1, core::akDelete, &mem));
    mem.append();
    mem.setValue(QStringLiteral("K"), 1);
    mem.post();
    EXPECT_TRUE(td1->CheckActionRight(firm, 1, core::akDelete, &mem));

    // With the connection gone, looking actions on a dataset are refused; without one
    // they depend on the read right alone.
    td1->CloseConnection();
    for (unsigned kinds : {core::akSelect, core::akOpen, core::akFind, core::akRefresh, core::akFilter}) {
        EXPECT_FALSE(td1->CheckActionRight(firm, 1, kinds, &mem)) << kinds;
        EXPECT_TRUE(td1->CheckActionRight(firm, 1, kinds)) << kinds;
        EXPECT_FALSE(td1->CheckActionRight(QStringLiteral("TOVAR"), 1, kinds)) << kinds;
    }
}

TEST_F(RightsSessionTest, IsAdminAndItsMessage)
{
    const int admin = addUser(QStringLiteral("Адмін"), true);
    const int plain = addUser(QStringLiteral("Звичайний"), false);
    EXPECT_TRUE(td1->IsAdmin(admin, true));
    EXPECT_FALSE(td1->IsAdmin(plain, false));
    EXPECT_TRUE(messages->messages().isEmpty());
    EXPECT_FALSE(td1->IsAdmin(plain, true));
    EXPECT_FALSE(td1->IsAdmin(999999, true));
    ASSERT_EQ(messages->messages().size(), 2);
    EXPECT_EQ(messages->messages().at(0).text, QStringLiteral("Тільки адміністратор може виконувати цю операцію"));
    EXPECT_EQ(messages->messages().at(0).kind, core::MsgKind::Information);
    EXPECT_EQ(messages->messages().at(0).buttons, core::mbOK);
}

TEST_F(RightsSessionTest, UpdatePassKeepsDeniedActionsOffAndStaleOnesFromRunning)
{
    const int reader = addUser(QStringLiteral("Читач"), false);
    const int writer = addUser(QStringLiteral("Писар"), false);
    using K = core::RightKind;
    QStringList readOnly = rightsGranting({K::Read}).replaceInStrings(QStringLiteral("'T"), QStringLiteral("'SCHET"));
    addGroup(reader, readOnly);
    addGroup(writer, rightsAll().replaceInStrings(QStringLiteral("'T"), QStringLiteral("'SCHET")));

    QWidget form;
    auto* save = new QAction(QStringLiteral("Записати"), &form);
    auto* refresh = new QAction(QStringLiteral("Обновити"), &form);
    int saved = 0;
    int selected = 1;
    core::SetActionRight(save, QStringLiteral("SCHET"), core::akEdit | core::akSave, [&] { return selected; });
    core::SetActionRight(refresh, QStringLiteral("SCHET"), core::akRefresh);
    core::SetActionExecute(save, [&] { ++saved; });

    // No rights loaded yet: nothing is enabled.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(refresh->isEnabled());

    td1->LoadUserRights(writer);
    core::UpdateActions(&form);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(refresh->isEnabled());
    selected = 2;
    core::UpdateActions(QList<QAction*>{save});
    EXPECT_FALSE(save->isEnabled());
    selected = 1;
    EXPECT_TRUE(TD1::ExecuteAction(save));
    EXPECT_EQ(saved, 1);

    // The rights change with no pass run: the action still looks enabled, but triggering
    // it decides anew and does nothing.
    td1->LoadUserRights(reader);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(TD1::ExecuteAction(save));
    EXPECT_FALSE(TD1::ExecuteAction(nullptr));
    core::UpdateActions(&form);
    EXPECT_TRUE(refresh->isEnabled());

    // A scheduled pass runs once after the event, however often it was asked for.
    int runs = 0;
    auto* counted = new QAction(&form);
    core::SetActionUpdate(counted, [&] { ++runs; return true; });
    runs = 0;
    core::ScheduleActionUpdate(&form);
    core::ScheduleActionUpdate(&form);
    EXPECT_EQ(runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    // Without a session module every rights rule is off.
    D1 = nullptr;
    core::UpdateActions(&form);
    EXPECT_FALSE(refresh->isEnabled());
}

} // namespace
