// The access-group editor over real GRP, TBL_GRP and USERS rows: the rights strings a new
// group stores and what the grid's column and row changes make of them, the refusal of a
// cell text that is none of the three, a string holding both tokens of a code, the
// subordinate-group picker's refusals, copies, the right the save needs, the close
// question after changes made only in the grid, and a refused save keeping everything.
#include "UsersFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "framework/dm2/ClientDS.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/QuickSearch.h"
#include "framework/pickers/GrpSelectForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"
#include "users/rights/AccessDialogs.h"
#include "users/rights/AccessRights.h"
#include "users/rights/UserGrpForm.h"
#include "users/rights/UserRules.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace userstest {

// Drives the editor without blocking: it is shown, not executed, so a test can press its buttons
// and read result() straight after. answerColumn and pickGroup only install a handler; they must
// be called before the action that opens the dialog, and the handler stays until the next one
// replaces it.
class AccessGroups : public UsersTest {
protected:
    // An editor as the users list makes one: key 0 a new group, copy a copy of key.
    std::unique_ptr<TUserGrpForm> open(int key, bool copy = false)
    {
        auto form = std::make_unique<TUserGrpForm>();
        // The order matters: the form is set up, the group is opened, and only then does
        // PrepareNewGroup turn what was opened into a new record. With key 0 the copy flag has no
        // effect.
        form->InitGroupForm(users::AccessGroupPickSql(), QStringLiteral("USERS"), settings);
        form->OpenGroup(nullptr, key, settings);
        if (key == 0) form->PrepareNewGroup(true);
        else if (copy) form->PrepareNewGroup(false);
        form->show();
        return form;
    }
    static TDBEdit* nameEdit(TUserGrpForm& form) { return form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")); }
    static void save(TUserGrpForm& form) { form.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click(); }
    // The column dialog answers with the target and the value.
    void answerColumn(const QString& target, const QString& choice)
    {
        // Captured by value, because the handler runs later, inside ExecuteAction, when the
        // arguments of answerColumn are gone.
        onModal([target, choice](QDialog& dialog) {
            auto* form = qobject_cast<TAccessColumnForm*>(&dialog);
            EXPECT_TRUE(form);
            // An ASSERT cannot be used in a lambda that returns a value, so a wrong dialog is
            // recorded by EXPECT_TRUE and then left by hand before the null pointer is used.
            if (!form) return int(QDialog::Rejected);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Права доступу"));
            // findText matches the whole text and gives -1 for an unknown one, which would leave
            // the box without a selection; the texts must be the captions exactly as shown.
            form->TargetBox()->setCurrentIndex(form->TargetBox()->findText(target));
            form->ValueBox()->setCurrentIndex(form->ValueBox()->findText(choice));
            form->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
            return dialog.result();
        });
    }
    // The group picker answers with group.
    void pickGroup(int group)
    {
        // Selects through the picker's own action, so the refusals of the editor that opened it
        // run as they do for a user.
        onModal([group](QDialog& dialog) {
            auto* form = qobject_cast<TGrpSelectForm*>(&dialog);
            EXPECT_TRUE(form);
            if (!form) return int(QDialog::Rejected);
            form->GroupTree()->LocateNode(group, false);
            form->SelectAction()->trigger();
            return dialog.result();
        });
    }
    // The grid's cell of an object's row in a kind.
    static QString cell(TUserGrpForm& form, const QString& code, const QString& kindField)
    {
        // The code is the object's own key, such as DOG, not its caption; the kind is a grid field
        // name, such as Read or Export.
        data::MemDataSet* grid = form.AccessTable();
        const QVariant v = grid->lookup({QStringLiteral("TableNameOrig")}, {code}, kindField);
        return v.toString();
    }
};

// Saves a new group once untouched and once for each column change, then compares the stored
// strings by length, which shows at once whether an object was lost, doubled or given the other
// token.
TEST_F(AccessGroups, ANewGroupStoresItsRightsStringsAsTheGridHoldsThem)
{
    // A grant is one character longer than a denial: 'DOG-1' has 7, 'DOG0' has 6. With 77 objects
    // a column of grants is 939 long and a column of denials 939 - 77 = 862. Where only the tables
    // are granted it is 819, the 120 characters of the settings objects being absent. A "*" writes
    // no token, so a column of them is 0 long.
    const struct {
        const char* column;   // null: the grid as a new group has it
        const char* choice;
        int lengths[7];       // read, write, insert, edit, delete, print, export
    } cases[] = {
        {nullptr, nullptr, {939, 939, 819, 819, 819, 819, 819}},
        {"Відкривати", "Заборона", {862, 939, 819, 819, 819, 819, 819}},
        {"Друкувати", "*", {939, 939, 819, 819, 819, 0, 819}},
        {"Записувати", "Дозвіл", {939, 939, 819, 819, 819, 819, 819}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column ? c.column : "untouched");
        auto form = open(0);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Група доступу"));
        // The counter keeps the names apart, since a second group under a used name is refused.
        testsupport::typeText(nameEdit(*form), QStringLiteral("Група %1").arg(++n));
        if (c.column) {
            answerColumn(QString::fromUtf8(c.column), QString::fromUtf8(c.choice));
            ASSERT_TRUE(TD1::ExecuteAction(form->UpdateColumnAction));
        }
        save(*form);
        ASSERT_EQ(form->result(), QDialog::Accepted);
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        const QStringList rights = rightsOf(form->Key());
        ASSERT_EQ(rights.size(), 7);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(rights[k].size(), c.lengths[k]) << core::RightColumns().at(k).toStdString();
        if (!c.column) {
            // Every object allowed to read and write; only the tables in the other kinds.
            const QList<users::AccessObject>& objects = users::AccessObjects();
            // Lengths alone would not show which objects are granted. The tables come first in the
            // list, so an index below kTableObjectCount marks a table, the only objects granted in
            // the insert string.
            for (int i = 0; i < objects.size(); ++i) {
                const QString allowed = core::RightToken(objects[i].code, true);
                EXPECT_TRUE(rights[0].contains(allowed)) << objects[i].code.toStdString();
                EXPECT_EQ(rights[2].contains(allowed), i < users::kTableObjectCount) << objects[i].code.toStdString();
            }
        }
        // The same master table and period 0 that addAccessGroup writes by hand, so groups made
        // either way look alike to the editor.
        EXPECT_EQ(value(QStringLiteral("SELECT G_MASTER_TABLE FROM GRP WHERE G_KEY_ID=:P1"), {form->Key()}).toString(),
                  QStringLiteral("USERS"));
        EXPECT_EQ(value(QStringLiteral("SELECT G_PERIOD_ID FROM GRP WHERE G_KEY_ID=:P1"), {form->Key()}).toInt(), 0);
        messages->clear();
    }
}

TEST_F(AccessGroups, TheGridOffersItsObjectsKindsAndChoices)
{
    auto form = open(0);
    data::MemDataSet* grid = form->AccessTable();
    // The lengths 939 and 862 expected throughout these tests rest on this number; a new object
    // changes all of them.
    EXPECT_EQ(grid->recordCount(), 77);
    EXPECT_EQ(users::AccessObjects().first().caption, QStringLiteral("Таблиця: Наші фірми"));
    EXPECT_EQ(users::AccessObjects().at(70).caption, QStringLiteral("Таблиця: повернення клієнту"));
    EXPECT_EQ(users::AccessObjects().last().caption, QStringLiteral("Щоденник: Події"));
    // A settings object holds only read and write by default.
    EXPECT_EQ(cell(*form, QStringLiteral("Події"), QStringLiteral("Read")), QStringLiteral("Дозвіл"));
    EXPECT_EQ(cell(*form, QStringLiteral("Події"), QStringLiteral("Insert")), QStringLiteral("*"));
    EXPECT_EQ(cell(*form, QStringLiteral("DOG"), QStringLiteral("Export")), QStringLiteral("Дозвіл"));
    EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("SubGroupsGB"))->title(), QStringLiteral("Підлеглі групи"));
    EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("AccessGB"))->title(), QStringLiteral("Права доступу до даних"));
    const struct {
        QAction* action;
        const char* caption;
        const char* shortcut;
    } actions[] = {{form->EditAccessAction, "Редагувати", "Ctrl+O"},
                   {form->UpdateColumnAction, "Змінити колонку", "Ctrl+K"},
                   {form->UpdateRowAction, "Змінити весь рядок", "Ctrl+R"},
                   {form->AddGrpAction, "Додати групу", ""},
                   {form->DeleteGrpAction, "Стерти групу", ""}};
    for (const auto& a : actions) {
        EXPECT_EQ(a.action->text(), QString::fromUtf8(a.caption));
        EXPECT_EQ(a.action->shortcut().toString(), QString::fromLatin1(a.shortcut));
    }

    // The whole row of the current object.
    const QString current = grid->asString(QStringLiteral("TableNameOrig"));
    // The row action opens the same dialog form as the column action, but its target box lists
    // objects instead of kinds, so answerColumn serves both with an object's caption as the
    // target.
    answerColumn(grid->asString(QStringLiteral("TableNameUkr")), QStringLiteral("Заборона"));
    ASSERT_TRUE(TD1::ExecuteAction(form->UpdateRowAction));
    for (const users::RightKindDef& kind : users::RightKindDefs())
        EXPECT_EQ(cell(*form, current, QString::fromLatin1(kind.field)), QStringLiteral("Заборона"));
}

// Types a text into the Read box of the row dialog and leaves it in different ways, then checks
// the cell, the messages told and how many presses of the button the dialog took.
TEST_F(AccessGroups, ACellTextThatIsNoneOfTheThreeIsRefused)
{
    // How the text leaves its box: "ОК" pressed at once, or the focus moved on to the next box
    // first. A refused text is told once, the box shows "*" and the dialog stays until a
    // second "ОК" (or "Відмінити", which keeps the cell as it was).
    enum class Leave { Ok, NextBox, NextBoxThenCancel };
    // The comparison is by exact text: "дозвіл" in lower case is refused although "Дозвіл" is a
    // choice. "*" is a choice itself, so typing it brings no message. The third value is what the
    // grid cell holds once the dialog is gone.
    const struct {
        const char* typed;
        Leave leave;
        const char* kept;
        bool refused;
    } cases[] = {{"дозвіл", Leave::Ok, "*", true},
                 {"abc", Leave::Ok, "*", true},
                 {"Так", Leave::NextBox, "*", true},
                 {"xyz", Leave::NextBoxThenCancel, "Дозвіл", true},
                 {"Заборона", Leave::Ok, "Заборона", false},
                 {"*", Leave::NextBox, "*", false}};
    auto form = open(0);
    data::MemDataSet* grid = form->AccessTable();
    // A message is a window of its own: while it is up, the dialog's box has lost the focus.
    QStringList told;
    QWidget elsewhere;
    auto* other = new QLineEdit(&elsewhere);
    // Stands in for the recorder and moves the focus away and back, so the box loses it again
    // while its refusal is being told. A check that ran anew on that loss would tell the message
    // twice, and the comparison of told below would fail.
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        told << r.text;
        QWidget* before = QApplication::focusWidget();
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        other->setFocus();
        elsewhere.hide();
        if (before) {
            QApplication::setActiveWindow(before->window());
            before->setFocus();
        }
        return int(core::mrOk);
    });
    // Runs also when an ASSERT leaves the test early, and before told and elsewhere are destroyed,
    // as it is declared after them and the answerer refers to both. The old recorder is reset
    // first, because a plain assignment would build the new one and only then run the old one's
    // destructor.
    const auto restoreMessages = qScopeGuard([this] {
        messages.reset();
        messages = std::make_unique<testsupport::MessageRecorder>();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        told.clear();
        const QString code = grid->asString(QStringLiteral("TableNameOrig"));
        // Each case starts from a grant, whatever the case before left in the cell. That makes the
        // cancelled case telling: "Дозвіл" must still be there, neither the typed "xyz" nor the
        // "*" shown in the box.
        grid->edit();
        grid->setValue(QStringLiteral("Read"), QStringLiteral("Дозвіл"));
        grid->post();
        int oks = 0;
        onModal([&](QDialog& dialog) {
            auto* row = qobject_cast<TAccessRowForm*>(&dialog);
            EXPECT_TRUE(row);
            if (!row) return int(QDialog::Rejected);
            EXPECT_EQ(row->windowTitle(), QStringLiteral("Права доступу -> ") + grid->asString(QStringLiteral("TableNameUkr")));
            row->show();
            // Qt moves the focus only within an active window; without this the box would never
            // get or lose it, and the check on leaving would not run.
            QApplication::setActiveWindow(row);
            TDBComboBox* box = row->KindBox(QStringLiteral("Read"));
            box->setFocus();
            box->lineEdit()->selectAll();
            testsupport::typeText(box, QString::fromUtf8(c.typed));
            auto* ok = row->findChild<QPushButton*>(QStringLiteral("OkBtn"));
            if (c.leave != Leave::Ok) {
                // Moving on is what triggers the check here, so the box must already show "*"
                // before any button is pressed.
                row->KindBox(QStringLiteral("Save"))->setFocus();
                EXPECT_EQ(box->currentText(), QString::fromUtf8(c.refused ? "*" : c.typed));
                if (c.leave == Leave::NextBoxThenCancel) {
                    row->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
                    return dialog.result();
                }
            }
            // "ОК" until the dialog goes; a refusal keeps it for one more press.
            for (; oks < 3 && dialog.result() == 0; ++oks) {
                // Zero means that the dialog is still open. The limit of three presses ends the
                // loop even if the dialog never accepts.
                ok->click();
                if (dialog.result() == 0) {
                    EXPECT_EQ(box->currentText(), QStringLiteral("*"));
                }
            }
            return dialog.result();
        });
        ASSERT_TRUE(TD1::ExecuteAction(form->EditAccessAction));
        EXPECT_EQ(cell(*form, code, QStringLiteral("Read")), QString::fromUtf8(c.kept));
        EXPECT_EQ(told, c.refused ? QStringList{QStringLiteral("Виберіть значення зі списку")} : QStringList());
        if (c.leave != Leave::NextBoxThenCancel) {
            // Two presses are needed only where the first one brings the refusal and the second
            // accepts the "*" left in the box. Where the focus moved first, the refusal is already
            // over and one press is enough.
            EXPECT_EQ(oks, c.refused && c.leave == Leave::Ok ? 2 : 1);
        }
        // Whether accepted or cancelled, the dialog must not leave the grid's record in edit.
        EXPECT_EQ(grid->state(), data::MemDataSet::State::Browse);
    }
}

// Follows a string with two tokens of one code through showing, an unrelated save and a change of
// its own column.
TEST_F(AccessGroups, ADenialBesideAGrantShowsAsDenialAndSurvivesASave)
{
    // Both tokens of DOG in the read string: the login refuses the contracts.
    const QString read = QStringLiteral("'DOG-1''FIRM-1''DOG0'");
    addAccessGroup(901, QStringLiteral("Змішана"), {read, QStringLiteral("'DOG-1'")});
    EXPECT_FALSE(core::HasRightToken(QStringLiteral("DOG"), read));
    auto form = open(901);
    // The three states of a cell: a denial wins over a grant of the same code, a single grant
    // shows as such, and a code without a token shows as "*".
    EXPECT_EQ(cell(*form, QStringLiteral("DOG"), QStringLiteral("Read")), QStringLiteral("Заборона"));
    EXPECT_EQ(cell(*form, QStringLiteral("FIRM"), QStringLiteral("Read")), QStringLiteral("Дозвіл"));
    EXPECT_EQ(cell(*form, QStringLiteral("BANKS"), QStringLiteral("Read")), QStringLiteral("*"));

    // Another kind changed and the group saved: the read string is kept as it was.
    answerColumn(QStringLiteral("Друкувати"), QStringLiteral("Заборона"));
    ASSERT_TRUE(TD1::ExecuteAction(form->UpdateColumnAction));
    save(*form);
    ASSERT_EQ(form->result(), QDialog::Accepted);
    const QStringList rights = rightsOf(901);
    ASSERT_EQ(rights.size(), 7);
    // Compared whole, not by length: a string rebuilt from the grid could hold just one DOG token,
    // because a cell has one value.
    EXPECT_EQ(rights[0], read);
    EXPECT_EQ(rights[5].size(), 862);
    EXPECT_FALSE(core::HasRightToken(QStringLiteral("DOG"), rights[0]));

    // Changed in the grid itself, it is written from the grid: denied, once.
    auto again = open(901);
    answerColumn(QStringLiteral("Відкривати"), QStringLiteral("*"));
    ASSERT_TRUE(TD1::ExecuteAction(again->UpdateColumnAction));
    answerColumn(QStringLiteral("Відкривати"), QStringLiteral("Дозвіл"));
    ASSERT_TRUE(TD1::ExecuteAction(again->UpdateColumnAction));
    save(*again);
    // 77 grants with one token each. A 'DOG0' left over from the old string would add 6 characters
    // and make it 945.
    EXPECT_EQ(rightsOf(901)[0].size(), 939);
}

// Tries one choice for each refusal and one that is allowed, on editors opened anew. The third
// case is a cycle: 910 already holds 911, so 911 may not hold 910.
TEST_F(AccessGroups, ThePickerRefusesTheGroupItselfAListedOneAndOneAbove)
{
    // Керівники(910) holds Менеджери(911); Склад(912) apart.
    addAccessGroup(910, QStringLiteral("Керівники"));
    addAccessGroup(911, QStringLiteral("Менеджери"));
    addAccessGroup(912, QStringLiteral("Склад"));
    nest(910, 911);
    const struct {
        int edited;
        int chosen;
        const char* refusal;   // null: added
    } cases[] = {
        {911, 911, "Не можна добавляти саму групу (циклічне посилання)"},
        {910, 911, "Така група вже є"},
        {911, 910, "Циклічне посилання на вкладену групу"},
        {910, 912, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        messages->clear();
        auto form = open(c.edited);
        // Taken from the opened editor because it differs: 910 starts with one subgroup, 911 with
        // none.
        const int before = form->SubGroups()->recordCount();
        pickGroup(c.chosen);
        ASSERT_TRUE(TD1::ExecuteAction(form->AddGrpAction));
        if (c.refusal) {
            EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_EQ(form->SubGroups()->recordCount(), before);
        } else {
            EXPECT_TRUE(messages->texts().isEmpty());
            ASSERT_EQ(form->SubGroups()->recordCount(), before + 1);
            // Locating also moves the cursor to the added row, which the name is read from next.
            EXPECT_TRUE(form->SubGroups()->locate(QStringLiteral("TG_GRP_ID"), c.chosen));
            EXPECT_EQ(form->SubGroups()->asString(QStringLiteral("G_SNAME")), QStringLiteral("Склад"));
            save(*form);
            EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=910 AND "
                                                                      "TG_GRP_ID=912")),
                      1);
        }
    }
}

// Copies a group, changes one column, has the save refused for its name and then saves under
// another, so it covers both what a copy takes over and what a refusal must leave alone.
TEST_F(AccessGroups, ACopyKeepsRightsAndSubgroupsAndIsRefusedUnderTheSourcesName)
{
    addAccessGroup(910, QStringLiteral("Керівники"),
                   {QStringLiteral("'DOG-1''FIRM0'"), QStringLiteral("'DOG-1'"), QString(), QString(), QString(),
                    QStringLiteral("'DOG0'")});
    addAccessGroup(911, QStringLiteral("Менеджери"));
    nest(910, 911);
    auto form = open(910, true);
    EXPECT_TRUE(nameEdit(*form)->text().isEmpty());
    ASSERT_EQ(form->SubGroups()->recordCount(), 1);
    EXPECT_EQ(form->SubGroups()->asInteger(QStringLiteral("TG_GRP_ID")), 911);
    EXPECT_EQ(cell(*form, QStringLiteral("FIRM"), QStringLiteral("Read")), QStringLiteral("Заборона"));
    // The grid changed as the user wants it before the save.
    answerColumn(QStringLiteral("Стирати"), QStringLiteral("Дозвіл"));
    ASSERT_TRUE(TD1::ExecuteAction(form->UpdateColumnAction));
    // Kept to compare after the refused save, which must not reset or reload the grid.
    const QStringList cells = users::RightCellsOf(*form->AccessTable());

    testsupport::typeText(nameEdit(*form), QStringLiteral("Керівники"));
    save(*form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Вже існує запис із таким значенням \"Назва\"\r\nЗбереження неможливе!")});
    // Only 910 and 911: the refused copy has left no group behind.
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_MASTER_TABLE='USERS'")), 2);
    EXPECT_EQ(nameEdit(*form)->text(), QStringLiteral("Керівники"));
    EXPECT_EQ(users::RightCellsOf(*form->AccessTable()), cells);
    EXPECT_EQ(form->SubGroups()->recordCount(), 1);

    testsupport::retypeText(nameEdit(*form), QStringLiteral("Керівники 2"));
    save(*form);
    ASSERT_EQ(form->result(), QDialog::Accepted);
    const int copy = form->Key();
    ASSERT_NE(copy, 910);
    const QStringList rights = rightsOf(copy);
    ASSERT_EQ(rights.size(), 7);
    // The read and print columns were not touched, so their strings are carried over as they were,
    // with no tokens for other objects; the delete column was changed in the grid and holds all 77
    // grants.
    EXPECT_EQ(rights[0], QStringLiteral("'DOG-1''FIRM0'"));
    EXPECT_EQ(rights[5], QStringLiteral("'DOG0'"));
    EXPECT_EQ(rights[4].size(), 939);
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=%1 AND TG_GRP_ID=911").arg(copy)), 1);
    // The source keeps its own.
    EXPECT_EQ(rightsOf(910)[4], QString());
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=910")), 1);
    // Still one rights row under 910, so the copy got a row of its own instead of a second one
    // under the source's key.
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_GRP_ID=910")), 1);
}

// A new group needs the write right on users, and, since its rights come with it, an
// administrator.
TEST_F(AccessGroups, SavingANewGroupNeedsTheWriteRightOnUsersAndAnAdministrator)
{
    // These read rights are the same in all the cases; only the write string and the administrator
    // flag vary.
    const QString read = QStringLiteral("'MY_FIRM-1''USERS-1''GRP-1'");
    const QString noRight = QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!");
    const QString onlyAdmin = QStringLiteral("Тільки адміністратор може виконувати цю операцію");
    // The write right is checked before the administrator flag: without the right on USERS the
    // first message comes, with it the second. In the last case the denial stands before the grant
    // and still wins, so the order of tokens does not matter.
    const struct {
        const char* write;
        bool admin;
        const QString* refusal;   // null: saved
    } cases[] = {{"'MY_FIRM-1'", false, &noRight},
                 {"'USERS-1'", false, &onlyAdmin},
                 {"'USERS-1'", true, nullptr},
                 {"'MY_FIRM-1''USERS0''USERS-1'", false, &noRight}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        // Rebuilds user 7 as no administrator, so the flag raised in the third case does not reach
        // the fourth.
        loginWithRights({read, QString::fromUtf8(c.write)});
        if (c.admin) {
            exec(QStringLiteral("UPDATE USERS SET U_ADMIN=-1 WHERE U_KEY_ID=7"));
            // The flag was changed directly in the table, so the session has to load the user's
            // rights again to work by it.
            td1->LoadUserRights(7);
        }
        messages->clear();
        // Counted after the login, which itself writes group 950.
        const int before = count(QStringLiteral("GRP"));
        auto form = open(0);
        testsupport::typeText(nameEdit(*form), QStringLiteral("Нова %1").arg(++n));
        save(*form);
        EXPECT_EQ(form->result() == QDialog::Accepted, !c.refusal);
        EXPECT_EQ(count(QStringLiteral("GRP")), before + (c.refusal ? 0 : 1));
        if (c.refusal) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(messages->texts(), QStringList{*c.refusal});
        }
    }
}

TEST_F(AccessGroups, AnEmptyNameIsRefusedWithItsMessage)
{
    auto form = open(0);
    save(*form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не заповнені обов’язкові поля")});
    // SetUp writes no access group, so zero shows that nothing was stored.
    EXPECT_EQ(count(QStringLiteral("GRP")), 0);
}

// Closes the editor with every answer to the question, and once without changes, where the Yes
// held ready must not be asked for.
TEST_F(AccessGroups, ClosingAfterChangesOnlyInTheGridAsksWhetherToSave)
{
    const struct {
        bool changeGrid;
        int answer;        // to the question
        bool asked;
        bool written;
        bool closed;
    } cases[] = {
        {false, core::mrYes, false, false, true},
        {true, core::mrNo, true, false, true},
        {true, core::mrCancel, true, false, false},
        {true, core::mrYes, true, true, true},
    };
    // The string is 7 characters long, which tells it apart from the 862 that a saved column of
    // denials gives.
    addAccessGroup(910, QStringLiteral("Керівники"), {QStringLiteral("'DOG-1'")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto form = open(910);
        if (c.changeGrid) {
            answerColumn(QStringLiteral("Відкривати"), QStringLiteral("Заборона"));
            ASSERT_TRUE(TD1::ExecuteAction(form->UpdateColumnAction));
        }
        messages->clear();
        // The answer has to be in place before the reject, because the question is asked and
        // answered within that call.
        messages->answer(c.answer);
        form->reject();
        messages->answer(-1);
        EXPECT_EQ(messages->texts().contains(QStringLiteral("Були внесені зміни !\n\rЗаписати?")), c.asked);
        EXPECT_EQ(!form->isVisible(), c.closed);
        EXPECT_EQ(rightsOf(910)[0].size(), c.written ? 862 : 7);
        // Puts the 7-character string back, so that the cases do not depend on their order. Quotes
        // are doubled inside an SQL literal: '''DOG-1''' stores 'DOG-1' with its quotes.
        if (c.written) exec(QStringLiteral("UPDATE USERS SET U_READ_ACCESS='''DOG-1''' WHERE U_GRP_ID=910"));
    }
}

// Enter in the search box of the rights searches them: the editor stays open, unsaved.
TEST_F(AccessGroups, EnterInTheRightsSearchBoxSearches)
{
    addAccessGroup(912, QStringLiteral("Склад"), {QStringLiteral("'TOVAR-1'")});
    const QString changedAt = QStringLiteral("SELECT G_CHNG_DDATE FROM GRP WHERE G_KEY_ID=912");
    // The change time of the group's row; if it is the same at the end, Enter did not save.
    const QVariant before = value(changedAt);
    auto form = open(912);
    TQuickSearchBar* bar = TQuickSearchBar::Of(form->AccessPanel());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->SearchCB()->isVisibleTo(form.get()));
    QLineEdit* edit = bar->SearchCB()->lineEdit();
    ASSERT_NE(edit, nullptr);
    testsupport::typeText(edit, QStringLiteral("Таблиця: Фірми"));
    messages->clear();
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        // Takes the cursor off the row found by the first key, so the second key has to find it
        // again by itself.
        form->AccessTable()->first();
        // Where the window system delivers it: the text hands its focus to the box.
        testsupport::pressKey(edit->focusProxy() ? edit->focusProxy() : edit, key,
                              key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(form->result(), int(QDialog::Accepted));
        EXPECT_EQ(form->AccessTable()->asString(QStringLiteral("TableNameOrig")), QStringLiteral("FIRM"));
    }
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(value(changedAt), before);
    EXPECT_EQ(rightsOf(912).value(0), QStringLiteral("'TOVAR-1'"));
}

// The rights are found by any part of their caption, letter case aside, a caption written
// as typed first: "Рахунки" finds "Таблиця: Рахунки", "рахунки" first "Таблиця: Вхідні
// рахунки" and, searched again, the other; "імпорт (" a settings object.
TEST_F(AccessGroups, TheRightsSearchFindsAnyPartOfTheCaption)
{
    auto form = open(0);
    TQuickSearchBar* bar = TQuickSearchBar::Of(form->AccessPanel());
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* typed;
        const char* code;
    } cases[] = {{"Рахунки", "SCHET"},      {"рахунки", "SCHETIN"},     {"Фірми", "FIRM"},
                 {"імпорт (", "Імпорт (період)"}, {"Таблиця: Банки", "BANKS"}, {"Події", "Події"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // From the last record there is nothing further down, so a search that only went forward
        // from the cursor would miss the objects above it.
        form->AccessTable()->last();
        bar->SearchCB()->setEditText(QString::fromUtf8(c.typed));
        bar->Search();
        const QString caption = form->AccessTable()->asString(QStringLiteral("TableNameUkr"));
        EXPECT_TRUE(caption.contains(QString::fromUtf8(c.typed), Qt::CaseInsensitive)) << caption.toStdString();
        EXPECT_EQ(form->AccessTable()->asString(QStringLiteral("TableNameOrig")), QString::fromUtf8(c.code))
            << caption.toStdString();
    }
    bar->SearchCB()->setEditText(QStringLiteral("рахунки"));
    // Two captions contain the text. The one written exactly as typed comes first, the next search
    // goes to the other, and the third comes round to the first again.
    for (const char* code : {"SCHETIN", "SCHET", "SCHETIN"}) {
        bar->Search();
        EXPECT_EQ(form->AccessTable()->asString(QStringLiteral("TableNameOrig")), QString::fromLatin1(code));
    }
}

// Another user's change to the same row meets the save: with No the editor and the tables keep
// what they had, with Yes the typed values win.
TEST_F(AccessGroups, ARowChangedMeanwhileAndNotOverwrittenKeepsTheEditorAsTyped)
{
    addAccessGroup(910, QStringLiteral("Керівники"), {QStringLiteral("'DOG-1'")});
    auto form = open(910);
    testsupport::retypeText(nameEdit(*form), QStringLiteral("Директори"));
    answerColumn(QStringLiteral("Експортувати"), QStringLiteral("Заборона"));
    ASSERT_TRUE(TD1::ExecuteAction(form->UpdateColumnAction));
    const QStringList cells = users::RightCellsOf(*form->AccessTable());
    // Written past the editor while it is open. A time one day ahead is certain to differ from the
    // one the editor loaded.
    exec(QStringLiteral("UPDATE GRP SET G_USERNAME='Петро', G_CHNG_DDATE=DATEADD(1 DAY TO CURRENT_TIMESTAMP) "
                        "WHERE G_KEY_ID=910"));
    messages->answer(core::mrNo);
    save(*form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(nameEdit(*form)->text(), QStringLiteral("Директори"));
    EXPECT_EQ(users::RightCellsOf(*form->AccessTable()), cells);
    EXPECT_EQ(value(QStringLiteral("SELECT G_SNAME FROM GRP WHERE G_KEY_ID=910")).toString(), QStringLiteral("Керівники"));
    // The export string is still empty, so the rights were held back together with the name and
    // not saved on their own.
    EXPECT_EQ(rightsOf(910)[6], QString());

    // Overwritten when asked again and answered Yes.
    messages->answer(core::mrYes);
    // The refused save has not taken the conflict as settled: the same press asks again and goes
    // by the new answer.
    save(*form);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(value(QStringLiteral("SELECT G_SNAME FROM GRP WHERE G_KEY_ID=910")).toString(), QStringLiteral("Директори"));
    // 862 is a denial for each of the 77 objects, so the change made in the grid before the
    // refused save was still there to be written.
    EXPECT_EQ(rightsOf(910)[6].size(), 862);
}

} // namespace userstest
