// "Шаблон e-mail повідомлення" over a real database: a mailing opened from a template
// ("Відкрити з шаблону"), a template made of a mailing ("Як шаблон"), leaving the editor, and
// the type box of a mailing that mailing lists refer to.
#include "MailQueueFixture.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "exchange/mail/EmailTplForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Decodes a UTF-8 literal, so that the Cyrillic texts below compare equal to the QString values
// read back from the editor and from the tables.
QString e(const char* text) { return QString::fromUtf8(text); }

// Each test drives a real editor through its widgets and record, then reads the tables with
// files() and column(). The two sides are checked apart because they may differ on purpose: a
// subject typed in the editor need not be the stored one.
class EmailTemplateEditorTest : public testsupport::MailQueueTest {
protected:
    // Opens the editor without running it modally; the caller owns the form and clicks its buttons
    // itself. Key 0 stands for a new mailing, which the caller still has to fill in with
    // InitTemplate.
    std::unique_ptr<exchange::TEmailTplForm> open(int key)
    {
        auto form = std::make_unique<exchange::TEmailTplForm>();
        form->OpenTemplate(nullptr, key, settings);
        return form;
    }
    // The stored files of a row, "name=content" in name order.
    QStringList files(const char* table, int key)
    {
        // The forms write between one look at the tables and the next, so the read transaction is
        // committed, and kept in use, before each select.
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        // The files of the two languages share the master key and differ in the master table only:
        // EMAIL_TPL for the first, EMAIL_TPL_LANG2 for the second. The sort by name makes the list
        // comparable whatever order the rows were written in.
        q->setSql(QStringLiteral("SELECT TF_FILENAME, TF_FILE FROM TBL_FILES WHERE TF_MASTER_TABLE=:T AND TF_MASTER_ID=:M "
                                 "ORDER BY TF_FILENAME"));
        q->setParam(QStringLiteral("T"), QString::fromLatin1(table));
        q->setParam(QStringLiteral("M"), key);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next())
            out << q->field(0).asString() + QLatin1Char('=') + QString::fromUtf8(q->field(1).asBytes());
        return out;
    }
    // A column name cannot be bound as a parameter, so it is joined into the SQL text and has to
    // be a literal of the test; the key is bound.
    QVariant column(int key, const char* name)
    {
        td1->ReadTransaction().commitRetaining();
        return value(QStringLiteral("SELECT ") + QLatin1String(name) + QStringLiteral(" FROM EMAIL_TPL WHERE ET_KEY_ID=:P1"),
                     {key});
    }
    // Lists the file rows the editor holds in memory, in their own order. A row whose TF_KEY_ID is
    // null has not been stored yet and gets " (new)", so "umovy.txt (new)" is a file the next save
    // has to insert.
    static QStringList fileNames(data::MemDataSet* files)
    {
        QStringList names;
        for (int r = 0; r < files->recordCount(); ++r)
            names << files->value(r, files->fieldIndex(QStringLiteral("TF_FILENAME"))).toString() +
                         (files->value(r, files->fieldIndex(QStringLiteral("TF_KEY_ID"))).isNull() ? QStringLiteral(" (new)")
                                                                                                    : QString());
        return names;
    }
};

TEST_F(EmailTemplateEditorTest, AMailingOpenedFromATemplateTakesItsTextsAndFilesAndKeepsItsNameTypeAndKey)
{
    // The second argument becomes ET_IS_TEMPLATE: -1 makes a template, 0 a mailing. The template's
    // type, SCHET, differs from the mailing's DOG on purpose, so a type carried over by mistake
    // would show.
    const int tpl = addEmailText(e("Нагадування"), -1, QStringLiteral("SCHET"), e("Тема шаблону"), e("Текст шаблону"),
                                 QStringLiteral("Template subject"), QStringLiteral("Template text"), -1);
    addFile(QStringLiteral("EMAIL_TPL"), tpl, QStringLiteral("umovy.txt"), "Terms");
    addFile(QStringLiteral("EMAIL_TPL_LANG2"), tpl, QStringLiteral("terms.txt"), "Terms in English");
    const int mailing = addEmailText(e("Весняна розсилка"), 0, QStringLiteral("DOG"), e("Стара тема"), e("Старий текст"));
    // This file is there to be replaced: it must be missing from the editor's list once the
    // template is chosen, and from the table after the save.
    addFile(QStringLiteral("EMAIL_TPL"), mailing, QStringLiteral("old.txt"), "Old");
    // Not offered: a mailing, a deleted template, a template of another period.
    addEmailText(e("Інша розсилка"), 0, QStringLiteral("DOG"), e("Т"), e("Т"));
    const int deleted = addEmailText(e("Стертий шаблон"), -1, QStringLiteral("DOG"), e("Т"), e("Т"));
    // A deleted text keeps its row and only gets the flag -1, so it still counts in the number of
    // rows checked after the save.
    exec(QStringLiteral("UPDATE EMAIL_TPL SET ET_IS_DELETED=-1 WHERE ET_KEY_ID=%1").arg(deleted));
    const int elsewhere = addEmailText(e("Шаблон 2026"), -1, QStringLiteral("DOG"), e("Т"), e("Т"));
    exec(QStringLiteral("UPDATE EMAIL_TPL SET ET_PERIOD_ID=2 WHERE ET_KEY_ID=%1").arg(elsewhere));

    auto form = open(mailing);
    auto* panel = form->findChild<QGroupBox*>(QStringLiteral("FromTemplatePanel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), e("Відкрити з шаблону"));
    // isHidden() tells whether the panel itself was hidden, which works while the dialog is not on
    // screen; isVisible() would be false for a child of a dialog that is not shown.
    EXPECT_FALSE(panel->isHidden());
    QComboBox* choice = form->TemplateChoice();
    QStringList offered;
    // Item 0 is no template and is skipped. Of the five texts only one may remain, shown as its
    // name with the type in brackets.
    for (int i = 1; i < choice->count(); ++i) offered << choice->itemText(i);
    EXPECT_EQ(offered, QStringList{e("Нагадування (SCHET)")});

    const int index = choice->findData(tpl);
    // findData gives -1 for an absent key, and 0 would be the item that offers nothing, so a
    // usable index is above zero.
    ASSERT_GT(index, 0);
    choice->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
    // test emits it by hand, after the index is set, to act as that user.
    Q_EMIT choice->activated(index);
    data::MemDataSet* row = form->Record();
    // Key, name, type and template flag must still be the mailing's own; subject and texts must be
    // the template's. Nothing is saved yet, so this looks at the editor's record only.
    EXPECT_EQ(row->asInteger(QStringLiteral("ET_KEY_ID")), mailing);
    EXPECT_EQ(row->asString(QStringLiteral("ET_SNAME")), e("Весняна розсилка"));
    EXPECT_EQ(row->asString(QStringLiteral("ET_TYPE")), QStringLiteral("DOG"));
    EXPECT_EQ(row->asInteger(QStringLiteral("ET_IS_TEMPLATE")), 0);
    EXPECT_EQ(row->asString(QStringLiteral("ET_SUBJECT")), e("Тема шаблону"));
    EXPECT_EQ(row->asString(QStringLiteral("ET_TEXT2")), QStringLiteral("Template text"));
    // The template's files arrive as rows without a key. Had they kept the template's keys, a save
    // could touch the template's own rows instead of adding rows for the mailing.
    EXPECT_EQ(fileNames(form->Files(1)), QStringList{QStringLiteral("umovy.txt (new)")});
    EXPECT_EQ(fileNames(form->Files(2)), QStringList{QStringLiteral("terms.txt (new)")});
    EXPECT_FALSE(panel->isHidden()) << "still a mailing";

    // The click ends the dialog with Accepted only when the save went through; on failure the
    // collected messages are printed to show what stopped it.
    form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_EQ(form->result(), int(QDialog::Accepted)) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(column(mailing, "ET_SUBJECT").toString(), e("Тема шаблону"));
    EXPECT_EQ(column(mailing, "ET_SUBJECT2").toString(), QStringLiteral("Template subject"));
    EXPECT_EQ(column(mailing, "ET_SNAME").toString(), e("Весняна розсилка"));
    // The type is compared trimmed, so blanks that pad the column value do not matter.
    EXPECT_EQ(column(mailing, "ET_TYPE").toString().trimmed(), QStringLiteral("DOG"));
    EXPECT_EQ(column(mailing, "ET_IS_TEMPLATE").toInt(), 0);
    // The mailing's files are the template's now, as rows of its own; the template keeps its.
    EXPECT_EQ(files("EMAIL_TPL", mailing), QStringList{QStringLiteral("umovy.txt=Terms")});
    EXPECT_EQ(files("EMAIL_TPL_LANG2", mailing), QStringList{QStringLiteral("terms.txt=Terms in English")});
    EXPECT_EQ(files("EMAIL_TPL", tpl), QStringList{QStringLiteral("umovy.txt=Terms")});
    EXPECT_EQ(files("EMAIL_TPL_LANG2", tpl), QStringList{QStringLiteral("terms.txt=Terms in English")});
    EXPECT_EQ(column(tpl, "ET_IS_TEMPLATE").toInt(), -1);
    EXPECT_EQ(column(tpl, "ET_SNAME").toString(), e("Нагадування"));
    // Five texts were added above: the template, the mailing and the three that are not offered.
    // The save updates the mailing's row, so the number stays five.
    EXPECT_EQ(count(QStringLiteral("EMAIL_TPL")), 5) << "no row added";

    // A template has no such panel.
    auto again = open(tpl);
    EXPECT_TRUE(again->findChild<QGroupBox*>(QStringLiteral("FromTemplatePanel"))->isHidden());
}

// "Як шаблон" on a mailing with recipients: a template copy is written; the mailing stays a
// mailing with its recipients and files, and the editor stays on it with what was typed.
TEST_F(EmailTemplateEditorTest, AMailingSavedAsATemplateStaysAMailingWithItsRecipientsAndTheTemplateIsACopy)
{
    const int mailing = addEmailText(e("Осінні знижки"), 0, QStringLiteral("FIRM"), e("Знижки"), e("Текст знижок"));
    addFile(QStringLiteral("EMAIL_TPL"), mailing, QStringLiteral("prices.txt"), "Prices");
    addFile(QStringLiteral("EMAIL_TPL_LANG2"), mailing, QStringLiteral("price-list.txt"), "Price list");
    // Both recipients point at the mailing's key. If the mailing's own row were turned into the
    // template, they would end up hanging on a template.
    insert(QStringLiteral("EMAIL_LIST"), {QStringLiteral("EL_KEY_ID"), QStringLiteral("EL_EMAIL_TPL_ID"), QStringLiteral("EL_F_ID")},
           {1, mailing, 1});
    insert(QStringLiteral("EMAIL_LIST"), {QStringLiteral("EL_KEY_ID"), QStringLiteral("EL_EMAIL_TPL_ID"), QStringLiteral("EL_F_ID")},
           {2, mailing, 2});
    // Taken as a base for the check after the copy: one file in each language is duplicated for
    // the template, so exactly two rows are added.
    const int filesBefore = count(QStringLiteral("TBL_FILES"));

    // Refused without a name, and the user is told why: nothing written, still a mailing.
    {
        // The form lives in a block of its own, so the editor with the emptied name is gone before
        // the same mailing is opened again below.
        auto form = open(mailing);
        form->Record()->edit();
        // An empty QVariant sets the name to null; the record must be put into edit state first.
        form->Record()->setValue(QStringLiteral("ET_SNAME"), QVariant());
        auto* asTemplate = form->findChild<QPushButton*>(QStringLiteral("SaveAsTemplateBtn"));
        ASSERT_TRUE(asTemplate);
        messages->clear();
        asTemplate->click();
        EXPECT_NE(form->result(), int(QDialog::Accepted));
        EXPECT_TRUE(messages->texts().join(u'\n').contains(e("Вкажіть назву"))) << messages->texts().join(u'\n').toStdString();
        // The refusal must leave the record in memory a mailing as well as the stored row, and the
        // button must stay available for another try.
        EXPECT_EQ(form->Record()->asInteger(QStringLiteral("ET_IS_TEMPLATE")), 0);
        EXPECT_FALSE(asTemplate->isHidden());
        EXPECT_EQ(count(QStringLiteral("EMAIL_TPL")), 1);
        EXPECT_EQ(column(mailing, "ET_IS_TEMPLATE").toInt(), 0);
    }

    auto form = open(mailing);
    auto* asTemplate = form->findChild<QPushButton*>(QStringLiteral("SaveAsTemplateBtn"));
    EXPECT_EQ(asTemplate->text(), e("Як шаблон"));
    EXPECT_EQ(asTemplate->toolTip(), e("Записати як шаблон"));
    EXPECT_FALSE(asTemplate->isHidden());
    EXPECT_TRUE(asTemplate->isEnabled());
    // A subject typed in the editor goes into the template; the stored mailing keeps its own.
    form->Record()->edit();
    // From here the editor and the table differ: the record holds the typed subject, the row still
    // has the first one. This tells whether the template was made from the editor or from the
    // table.
    form->Record()->setValue(QStringLiteral("ET_SUBJECT"), e("Знижки до 30%"));
    messages->clear();
    asTemplate->click();
    EXPECT_TRUE(messages->texts().join(u'\n').contains(e("Шаблон \"Осінні знижки\" записано")))
        << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("EMAIL_TPL")), 2);
    // With two rows in the table, the one whose key is not the mailing's is the new template. If
    // there were none, toInt() would give 0 and the next check would stop the test.
    const int tpl = value(QStringLiteral("SELECT ET_KEY_ID FROM EMAIL_TPL WHERE ET_KEY_ID<>:P1"), {mailing}).toInt();
    ASSERT_GT(tpl, 0);
    EXPECT_EQ(column(tpl, "ET_IS_TEMPLATE").toInt(), -1);
    EXPECT_EQ(column(tpl, "ET_SNAME").toString(), e("Осінні знижки"));
    EXPECT_EQ(column(tpl, "ET_TYPE").toString().trimmed(), QStringLiteral("FIRM"));
    EXPECT_EQ(column(tpl, "ET_SUBJECT").toString(), e("Знижки до 30%"));
    EXPECT_EQ(column(tpl, "ET_TEXT").toString(), e("Текст знижок"));
    EXPECT_EQ(files("EMAIL_TPL", tpl), QStringList{QStringLiteral("prices.txt=Prices")});
    EXPECT_EQ(files("EMAIL_TPL_LANG2", tpl), QStringList{QStringLiteral("price-list.txt=Price list")});
    // The mailing: still one, with its recipients, its files and its stored subject.
    EXPECT_EQ(column(mailing, "ET_IS_TEMPLATE").toInt(), 0);
    EXPECT_EQ(column(mailing, "ET_SUBJECT").toString(), e("Знижки"));
    EXPECT_EQ(count(QStringLiteral("EMAIL_LIST"), QStringLiteral("EL_EMAIL_TPL_ID=%1").arg(mailing)), 2);
    EXPECT_EQ(files("EMAIL_TPL", mailing), QStringList{QStringLiteral("prices.txt=Prices")});
    EXPECT_EQ(files("EMAIL_TPL_LANG2", mailing), QStringList{QStringLiteral("price-list.txt=Price list")});
    EXPECT_EQ(count(QStringLiteral("TBL_FILES")), filesBefore + 2);
    // The editor is still on the mailing, with what was typed; the new template is offered.
    EXPECT_NE(form->result(), int(QDialog::Accepted));
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("ET_KEY_ID")), mailing);
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("ET_IS_TEMPLATE")), 0);
    EXPECT_EQ(form->Record()->asString(QStringLiteral("ET_SUBJECT")), e("Знижки до 30%"));
    // The list of templates in the open editor has to be refreshed by the action, since this
    // template did not exist when the form was opened.
    EXPECT_GT(form->TemplateChoice()->findData(tpl), 0);

    // The template: no "Як шаблон", no "Відкрити з шаблону".
    auto kept = open(tpl);
    EXPECT_TRUE(kept->findChild<QPushButton*>(QStringLiteral("SaveAsTemplateBtn"))->isHidden());
    EXPECT_TRUE(kept->findChild<QGroupBox*>(QStringLiteral("FromTemplatePanel"))->isHidden());
}

// Leaving the editor asks "Були внесені зміни" only about what the user changed: a new
// mailing or a copy as the program filled it in closes quietly, an edited one asks.
TEST_F(EmailTemplateEditorTest, CancellingAsksAboutTheUsersChangesOnly)
{
    const int mailing = addEmailText(e("Весняна розсилка"), 0, QStringLiteral("DOG"), e("Тема"), e("Текст"));
    // Key 0 means a new mailing, copy is passed on to Run, typed makes the runner change a field
    // before Cancel, and asked is whether the question must then appear.
    struct Case {
        const char* what;
        int key;
        bool copy;
        bool typed;
        bool asked;
    };
    const Case cases[] = {
        {"a new mailing, untouched", 0, false, false, false},
        {"a copy, untouched", mailing, true, false, false},
        {"a stored mailing, untouched", mailing, false, false, false},
        {"a new mailing with a name typed", 0, false, true, true},
        {"a stored mailing with its subject changed", mailing, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        // The answer is set before the dialog runs, because the question comes up inside the click
        // on Cancel. With mrNo the editor closes and the change is dropped.
        messages->answer(core::mrNo);
        bool closed = false;
        // Run shows its dialog through this runner, so the lambda plays the user: it may type,
        // then presses Cancel and hands the result back. A dialog of another class is simply
        // rejected.
        core::setModalRunner([&](QDialog& dialog) {
            auto* form = qobject_cast<exchange::TEmailTplForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            if (c.typed) {
                form->Record()->edit();
                // A new mailing gets a name and a stored one another subject; either way the value
                // differs from what the program had filled in.
                form->Record()->setValue(c.key == 0 ? QStringLiteral("ET_SNAME") : QStringLiteral("ET_SUBJECT"),
                                         e("Нове"));
            }
            // The result alone proves nothing: a QDialog that was never closed also reports 0,
            // which is Rejected. The finished signal shows that Cancel really closed it, and it
            // must be connected before the click.
            QObject::connect(&dialog, &QDialog::finished, &dialog, [&closed] { closed = true; });
            form->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
            return dialog.result();
        });
        EXPECT_EQ(exchange::TEmailTplForm::Run(nullptr, c.key, c.copy, 0, QString(), settings), int(QDialog::Rejected));
        // The lambda refers to variables of this pass of the loop, so it is taken out before they
        // go out of scope.
        core::setModalRunner(nullptr);
        EXPECT_TRUE(closed);
        EXPECT_EQ(messages->texts().join(u'\n').contains(e("Були внесені зміни")), c.asked)
            << messages->texts().join(u'\n').toStdString();
        EXPECT_EQ(count(QStringLiteral("EMAIL_TPL")), 1) << "nothing written";
    }
    messages->answer(-1);
}

// The type a mailing's recipients were listed for stays: the box is off and says why.
TEST_F(EmailTemplateEditorTest, TheTypeOfAMailingIsLockedOnceMailingListsReferToIt)
{
    // The template has the type SCHET and both mailings DOG, so loading it into a mailing would
    // reveal a type taken over.
    const int tpl = addEmailText(e("Шаблон"), -1, QStringLiteral("SCHET"), e("Т"), e("Т"));
    const int listed = addEmailText(e("З одержувачами"), 0, QStringLiteral("DOG"), e("Т"), e("Т"));
    const int empty = addEmailText(e("Без одержувачів"), 0, QStringLiteral("DOG"), e("Т"), e("Т"));
    // Only the first mailing gets a row in EMAIL_LIST; that reference is the sole difference that
    // matters between it and the second one.
    insert(QStringLiteral("EMAIL_LIST"), {QStringLiteral("EL_KEY_ID"), QStringLiteral("EL_EMAIL_TPL_ID"), QStringLiteral("EL_F_ID")},
           {1, listed, 1});
    struct Case {
        const char* what;
        int key;
        bool copy;
        bool fromTemplate;
        bool enabled;
    };
    // The lock follows the key, not the content: a copy of the listed mailing is a new text that
    // no list refers to, so its type is free, while loading a template into the listed one changes
    // nothing about its lists.
    const Case cases[] = {
        {"with recipients", listed, false, false, false},
        {"with recipients, opened from a template", listed, false, true, false},
        {"without recipients", empty, false, false, true},
        {"a copy of one with recipients", listed, true, false, true},
        {"a new mailing", 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = open(c.key);
        // Since Run is not used here, the step that turns the opened form into a new mailing or a
        // copy is made by hand; stored mailings must skip it to keep their key.
        if (c.key == 0 || c.copy) form->InitTemplate(true, 0);
        if (c.fromTemplate) {
            form->LoadFromTemplate(tpl);
            EXPECT_EQ(form->Record()->asString(QStringLiteral("ET_TYPE")), QStringLiteral("DOG"));
        }
        auto* type = form->findChild<QComboBox*>(QStringLiteral("TypeDBComboBox"));
        ASSERT_TRUE(type);
        EXPECT_EQ(type->isEnabled(), c.enabled);
        // The hint about recipients and the locked state must go together: a locked box without
        // it, or a free box with it, fails.
        EXPECT_EQ(type->toolTip().contains(e("одержувачів")), !c.enabled) << type->toolTip().toStdString();
    }
}

} // namespace
