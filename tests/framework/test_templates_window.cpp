// The templates window over a real database: the templates of one document kind of the
// current own firm, the actions by the user's rights and by what is registered, rename,
// delete to the recycle bin, and the choice handed back; and the numbering rows a new
// master record receives.
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/templates/TemplatesForm.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QAction>
#include <QComboBox>
#include <gtest/gtest.h>

namespace {

// Sets up one user, one current own firm and a few invoice templates. The tests change what the
// window allows through login and the registries, and stand in for the user by replacing the modal
// runner and the question answerer.
class TemplatesWindowTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        main = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
        // Flags are stored as -1 for yes and 0 for no. The final false goes with calls made inside
        // a RunWrite, which does the transaction handling.
        const auto invoice = [&](int key, int firm, int isTemplate, int deleted, const char* name) {
            td1->RunWrite([&] {
                td1->ExecSqlParams(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_IS_TEMPLATE, S_IS_DELETED, "
                                                  "S_TEMPLATE_SNAME, S_NUMBER) VALUES (:K, :M, :T, :D, :N, :R)"),
                                   {QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("D"),
                                    QStringLiteral("N"), QStringLiteral("R")},
                                   {key, firm, isTemplate, deleted, QString::fromUtf8(name), QStringLiteral("№%1").arg(key)},
                                   false);
            });
        };
        // Only 11 and 12 belong in the list: 13 is deleted, 14 is an ordinary document and 15
        // belongs to another own firm. The names run against the keys, so a list sorted by key
        // would put 11 first and be noticed.
        invoice(11, 101, -1, 0, "Б шаблон");
        invoice(12, 101, -1, 0, "А шаблон");
        invoice(13, 101, -1, -1, "У кошику");
        invoice(14, 101, 0, 0, "Документ");
        invoice(15, 102, -1, 0, "Іншої фірми");
        // The only contract template, used when the window is switched to another kind.
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_MF_ID, D_IS_TEMPLATE, D_IS_DELETED, "
                                              "D_TEMPLATE_SNAME) VALUES (21, 101, -1, 0, 'Договір')"),
                               {}, {}, false);
        });
        // What the window and TD2 take as current: M_KEY_ID picks own firm 101, and U_KEY_ID is
        // the user that login creates.
        settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        // Gives the same value for each kind of right, so a test starts with full rights and takes
        // some away with a second login.
        login(QStringList(core::kRightKindCount, QStringLiteral("U_ADMIN")));
    }
    void TearDown() override
    {
        // The registries outlive a test, and the registered lambdas refer to its local counters.
        // This also runs after tests that registered nothing, so removing an unknown name must do
        // no harm.
        framework::UnregisterNewTemplateOpener(QStringLiteral("SCHET"));
        framework::UnregisterEditor(QStringLiteral("TSchetForm"));
        core::setModalRunner({});
        core::setQueryAnswerer({});
        // Released in the reverse order of creation, while the session is still there.
        d2.reset();
        main.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // User 7 in a group with these rights strings (read, write, insert, edit, delete ...).
    void login(const QStringList& rightsByKind)
    {
        // A new key for each login, because a test may log in twice and the earlier group row is
        // not deleted.
        const int group = td1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
        td1->RunWrite([&] {
            // Removes the user and also the earlier group's rights, which are kept in a USERS row.
            // A group link left from a previous login then leads to no rights, so old and new ones
            // do not add up.
            td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS"), {}, {}, false);
            td1->InsertRecord(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN")},
                              {7, QStringLiteral("Оксана"), 0}, false);
            td1->InsertRecord(QStringLiteral("GRP"),
                              {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                               QStringLiteral("G_PERIOD_ID")},
                              {group, QStringLiteral("Група"), QStringLiteral("USERS"), 0}, false);
            QStringList fields{QStringLiteral("U_GRP_ID")};
            QVariantList values{group};
            // value(i) gives an empty string past the end of the list, so a short list withdraws
            // all the remaining rights.
            for (int i = 0; i < core::RightColumns().size(); ++i) {
                fields << core::RightColumns().at(i);
                values << rightsByKind.value(i);
            }
            td1->InsertRecord(QStringLiteral("USERS"), fields, values, false);
            td1->InsertRecord(QStringLiteral("TBL_GRP"),
                              {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                              {QStringLiteral("USERS"), 7, group}, false);
        });
        // The session holds the rights it has loaded; without this call the new rows would have no
        // effect on it.
        td1->LoadUserRights(7);
    }
    // Walks the window's own query, not a copy, and leaves it past the last row. A test that then
    // acts on a certain row has to locate it first.
    QStringList shown(TTemplatesForm& form)
    {
        QStringList names;
        db::Query* q = form.ListQuery();
        for (q->first(); !q->eof(); q->next()) names << q->field(QStringLiteral("QTEMPLATE_SNAME")).asString();
        return names;
    }
    // The actions' states are brought up to date by UpdateActions, so it must run before
    // isEnabled() says anything about a change of rights or registrations.
    bool enabled(TTemplatesForm& form, QAction* action)
    {
        form.UpdateActions();
        return action->isEnabled();
    }
    QVariant value(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        return q->isEmpty() ? QVariant() : q->field(0).asVariant();
    }

    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
};

TEST_F(TemplatesWindowTest, ShowsTheKindsTemplatesOfTheOwnFirmByName)
{
    TTemplatesForm form;
    form.Setup(QStringLiteral("SCHET"), settings);
    EXPECT_EQ(form.KindCombo()->currentText(), core::TableCaption(QStringLiteral("SCHET")));
    // The kind is fixed for the user, but setCurrentIndex still works on a disabled combo box,
    // which is how the test changes it below.
    EXPECT_FALSE(form.KindCombo()->isEnabled());
    // The kinds of the window, and the returns from customers and the forms, whose lists
    // make documents from templates too.
    EXPECT_EQ(form.KindCombo()->count(), 10);
    EXPECT_GE(form.KindCombo()->findText(core::TableCaption(QStringLiteral("VOZVRATC"))), 0);
    EXPECT_GE(form.KindCombo()->findText(core::TableCaption(QStringLiteral("FORMA"))), 0);
    EXPECT_EQ(shown(form), (QStringList{QStringLiteral("А шаблон"), QStringLiteral("Б шаблон")}));
    // Choosing is offered only after ShowSelectAction, as the next test does directly.
    EXPECT_FALSE(form.SelectTemplateAction->isVisible());

    // Changing the index is enough to reload the list for the new kind; Setup is not called again.
    form.KindCombo()->setCurrentIndex(form.KindCombo()->findText(core::TableCaption(QStringLiteral("DOG"))));
    EXPECT_EQ(shown(form), QStringList{QStringLiteral("Договір")});
    // A table without templates is refused with an exception and not shown as an empty list.
    EXPECT_THROW(framework::TemplateKindOf(QStringLiteral("KASIN")), VedError);
}

TEST_F(TemplatesWindowTest, ActionsFollowTheRightsAndWhatIsRegistered)
{
    TTemplatesForm form;
    form.Setup(QStringLiteral("SCHET"), settings);
    form.ShowSelectAction();
    // No editor and no way to make a new invoice template yet.
    EXPECT_TRUE(enabled(form, form.SelectTemplateAction));
    EXPECT_FALSE(enabled(form, form.NewTemplateAction));
    EXPECT_FALSE(enabled(form, form.EditTemplateAction));
    EXPECT_TRUE(enabled(form, form.RenameTemplateAction));
    EXPECT_TRUE(enabled(form, form.DeleteTemplateAction));
    EXPECT_TRUE(enabled(form, form.RefreshTemplateAction));

    int made = 0;
    int edited = 0;
    // Registered while the window is open: the next UpdateActions picks it up, with no new Setup.
    framework::RegisterNewTemplateOpener(QStringLiteral("SCHET"), [&](const core::SettingsList&) { ++made; });
    framework::RegisterEditor(QStringLiteral("TSchetForm"), QStringLiteral("SCHET"),
                              [&](db::Query*, int key, const core::SettingsList&) {
                                  edited = key;
                                  return int(QDialog::Accepted);
                              });
    EXPECT_TRUE(enabled(form, form.NewTemplateAction));
    EXPECT_TRUE(enabled(form, form.EditTemplateAction));
    form.NewTemplateAction->trigger();
    EXPECT_EQ(made, 1);
    form.EditTemplateAction->trigger();
    // The window opens on the first row by name, "А шаблон", whose key is 12.
    EXPECT_EQ(edited, 12);

    // Read and delete only: what changes or picks one row is off.
    const QString schet = core::RightToken(QStringLiteral("SCHET"), true);
    // The places are read, write, insert, edit and delete, so the first and the fifth are granted.
    // The window stays open, which shows that the rights are looked up at each update and not kept
    // from Setup.
    login({schet, QString(), QString(), QString(), schet});
    EXPECT_FALSE(enabled(form, form.SelectTemplateAction));
    EXPECT_FALSE(enabled(form, form.EditTemplateAction));
    EXPECT_FALSE(enabled(form, form.RenameTemplateAction));
    EXPECT_FALSE(enabled(form, form.NewTemplateAction));
    EXPECT_TRUE(enabled(form, form.DeleteTemplateAction));
    EXPECT_TRUE(enabled(form, form.RefreshTemplateAction));
}

TEST_F(TemplatesWindowTest, RenameDeleteAndChoose)
{
    TTemplatesForm form;
    form.Setup(QStringLiteral("SCHET"), settings);
    QString asked;
    // Stands in for the input box: text arrives holding the current name and leaves holding the
    // new one, and true means it was confirmed.
    core::setQueryAnswerer([&](const QString& caption, const QString& prompt, QString& text) {
        asked = caption + QLatin1Char('|') + prompt + QLatin1Char('|') + text;
        text = QStringLiteral("Я шаблон");
        return true;
    });
    form.RenameTemplateAction->trigger();
    EXPECT_EQ(asked, QStringLiteral("Назва шаблону|Введіть нову назву|А шаблон"));
    EXPECT_EQ(value(QStringLiteral("SELECT S_TEMPLATE_SNAME FROM SCHET WHERE S_KEY_ID=12")).toString(), QStringLiteral("Я шаблон"));
    // The list is read and sorted again after the rename: row 12 moves from first to last.
    EXPECT_EQ(shown(form), (QStringList{QStringLiteral("Б шаблон"), QStringLiteral("Я шаблон")}));

    // To the recycle bin after the question, and out of the list.
    messages->answer(core::mrYes);
    // Needed because shown left the query past its last row; the delete acts on the current row.
    form.Panel()->LocateRecord(QStringLiteral("QKEY_ID"), 11);
    form.DeleteTemplateAction->trigger();
    // The row is only marked as deleted and stays in the table.
    EXPECT_EQ(value(QStringLiteral("SELECT S_IS_DELETED FROM SCHET WHERE S_KEY_ID=11")).toInt(), -1);
    EXPECT_EQ(shown(form), QStringList{QStringLiteral("Я шаблон")});

    // The choice through TD2: the chosen key in the session.
    core::setModalRunner([](QDialog& dialog) {
        auto* window = dynamic_cast<TTemplatesForm*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(window->SelectTemplateAction->isVisible());
            window->SelectTemplateAction->trigger();
        }
        return dialog.result();
    });
    EXPECT_TRUE(d2->SelectTemplate(QStringLiteral("SCHET"), settings));
    // Template 11 is in the recycle bin by now, so 12 is the one row left to choose.
    EXPECT_EQ(td1->SelectedKey(), 12);
    core::setModalRunner([](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    });
    EXPECT_FALSE(d2->SelectTemplate(QStringLiteral("SCHET"), settings));
}

// CreateDocNumRows adds a row for each listed document table that has none yet for the master
// record. It makes its own write when none is open and otherwise joins the caller's.
TEST_F(TemplatesWindowTest, NumberingRowsAreAddedOnlyWhereMissing)
{
    const auto rows = [&] {
        // One line per row: document table, last number, format and user name, sorted by table so
        // that the order is fixed.
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT DN_DOC_TABLE, DN_LAST_NUM, DN_FORMAT, DN_USERNAME FROM DOC_NUM WHERE "
                                 "DN_MASTER_TABLE='DOG' AND DN_MASTER_ID=21 ORDER BY DN_DOC_TABLE"));
        q->open();
        QStringList list;
        for (; !q->eof(); q->next())
            list << q->field(0).asString() + QLatin1Char(' ') + q->field(1).asString() + QLatin1Char(' ') +
                        q->field(2).asString() + QLatin1Char(' ') + q->field(3).asString();
        return list;
    };
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("INSERT INTO DOC_NUM (DN_MASTER_TABLE, DN_MASTER_ID, DN_DOC_TABLE, DN_LAST_NUM, "
                                          "DN_FORMAT) VALUES ('DOG', 21, 'SCHET', 7, 'С-_номер_')"),
                           {}, {}, false);
    });
    // Its own write: committed at once.
    EXPECT_TRUE(d2->CreateDocNumRows(QStringLiteral("DOG"), 21, {QStringLiteral("SCHET"), QStringLiteral("ACT")}, 0,
                                     QStringLiteral("_номер_"), settings));
    // SCHET keeps its 7 and its own format, and its empty user name leaves the space at the end.
    // ACT is new: it starts at 0 with the given format and carries the name of user 7 from the
    // settings.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("ACT 0 _номер_ Оксана"), QStringLiteral("SCHET 7 С-_номер_ ")}));

    // Inside the caller's write: undone with it.
    td1->StartWrite();
    EXPECT_TRUE(d2->CreateDocNumRows(QStringLiteral("DOG"), 21, {QStringLiteral("RASHOD")}, 0, QStringLiteral("_номер_"),
                                     settings));
    // If the call had committed by itself, this could not undo it and a third row, for RASHOD,
    // would remain.
    td1->RollbackWrite();
    EXPECT_EQ(rows().size(), 2);
}

} // namespace
