// "Шаблон e-mail повідомлення" over a real database: a mailing opened from a template
// ("Відкрити з шаблону"), a mailing kept as a template ("Як шаблон"), and the type box of a
// mailing that mailing lists refer to.
#include "MailQueueFixture.h"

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

QString e(const char* text) { return QString::fromUtf8(text); }

class EmailTemplateEditorTest : public testsupport::MailQueueTest {
protected:
    std::unique_ptr<exchange::TEmailTplForm> open(int key)
    {
        auto form = std::make_unique<exchange::TEmailTplForm>();
        form->OpenTemplate(nullptr, key, settings);
        return form;
    }
    // The stored files of a row, "name=content" in name order.
    QStringList files(const char* table, int key)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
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
    QVariant column(int key, const char* name)
    {
        td1->ReadTransaction().commitRetaining();
        return value(QStringLiteral("SELECT ") + QLatin1String(name) + QStringLiteral(" FROM EMAIL_TPL WHERE ET_KEY_ID=:P1"),
                     {key});
    }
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
    const int tpl = addEmailText(e("Нагадування"), -1, QStringLiteral("SCHET"), e("Тема шаблону"), e("Текст шаблону"),
                                 QStringLiteral("Template subject"), QStringLiteral("Template text"), -1);
    addFile(QStringLiteral("EMAIL_TPL"), tpl, QStringLiteral("umovy.txt"), "Terms");
    addFile(QStringLiteral("EMAIL_TPL_LANG2"), tpl, QStringLiteral("terms.txt"), "Terms in English");
    const int mailing = addEmailText(e("Весняна розсилка"), 0, QStringLiteral("DOG"), e("Стара тема"), e("Старий текст"));
    addFile(QStringLiteral("EMAIL_TPL"), mailing, QStringLiteral("old.txt"), "Old");
    // Not offered: a mailing, a deleted template, a template of another period.
    addEmailText(e("Інша розсилка"), 0, QStringLiteral("DOG"), e("Т"), e("Т"));
    const int deleted = addEmailText(e("Стертий шаблон"), -1, QStringLiteral("DOG"), e("Т"), e("Т"));
    exec(QStringLiteral("UPDATE EMAIL_TPL SET ET_IS_DELETED=-1 WHERE ET_KEY_ID=%1").arg(deleted));
    const int elsewhere = addEmailText(e("Шаблон 2026"), -1, QStringLiteral("DOG"), e("Т"), e("Т"));
    exec(QStringLiteral("UPDATE EMAIL_TPL SET ET_PERIOD_ID=2 WHERE ET_KEY_ID=%1").arg(elsewhere));

    auto form = open(mailing);
    auto* panel = form->findChild<QGroupBox*>(QStringLiteral("FromTemplatePanel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), e("Відкрити з шаблону"));
    EXPECT_FALSE(panel->isHidden());
    QComboBox* choice = form->TemplateChoice();
    QStringList offered;
    for (int i = 1; i < choice->count(); ++i) offered << choice->itemText(i);
    EXPECT_EQ(offered, QStringList{e("Нагадування (SCHET)")});

    const int index = choice->findData(tpl);
    ASSERT_GT(index, 0);
    choice->setCurrentIndex(index);
    Q_EMIT choice->activated(index);
    data::MemDataSet* row = form->Record();
    EXPECT_EQ(row->asInteger(QStringLiteral("ET_KEY_ID")), mailing);
    EXPECT_EQ(row->asString(QStringLiteral("ET_SNAME")), e("Весняна розсилка"));
    EXPECT_EQ(row->asString(QStringLiteral("ET_TYPE")), QStringLiteral("DOG"));
    EXPECT_EQ(row->asInteger(QStringLiteral("ET_IS_TEMPLATE")), 0);
    EXPECT_EQ(row->asString(QStringLiteral("ET_SUBJECT")), e("Тема шаблону"));
    EXPECT_EQ(row->asString(QStringLiteral("ET_TEXT2")), QStringLiteral("Template text"));
    EXPECT_EQ(fileNames(form->Files(1)), QStringList{QStringLiteral("umovy.txt (new)")});
    EXPECT_EQ(fileNames(form->Files(2)), QStringList{QStringLiteral("terms.txt (new)")});
    EXPECT_FALSE(panel->isHidden()) << "still a mailing";

    form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_EQ(form->result(), int(QDialog::Accepted)) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(column(mailing, "ET_SUBJECT").toString(), e("Тема шаблону"));
    EXPECT_EQ(column(mailing, "ET_SUBJECT2").toString(), QStringLiteral("Template subject"));
    EXPECT_EQ(column(mailing, "ET_SNAME").toString(), e("Весняна розсилка"));
    EXPECT_EQ(column(mailing, "ET_TYPE").toString().trimmed(), QStringLiteral("DOG"));
    EXPECT_EQ(column(mailing, "ET_IS_TEMPLATE").toInt(), 0);
    // The mailing's files are the template's now, as rows of its own; the template keeps its.
    EXPECT_EQ(files("EMAIL_TPL", mailing), QStringList{QStringLiteral("umovy.txt=Terms")});
    EXPECT_EQ(files("EMAIL_TPL_LANG2", mailing), QStringList{QStringLiteral("terms.txt=Terms in English")});
    EXPECT_EQ(files("EMAIL_TPL", tpl), QStringList{QStringLiteral("umovy.txt=Terms")});
    EXPECT_EQ(files("EMAIL_TPL_LANG2", tpl), QStringList{QStringLiteral("terms.txt=Terms in English")});
    EXPECT_EQ(column(tpl, "ET_IS_TEMPLATE").toInt(), -1);
    EXPECT_EQ(column(tpl, "ET_SNAME").toString(), e("Нагадування"));
    EXPECT_EQ(count(QStringLiteral("EMAIL_TPL")), 5) << "no row added";

    // A template has no such panel.
    auto again = open(tpl);
    EXPECT_TRUE(again->findChild<QGroupBox*>(QStringLiteral("FromTemplatePanel"))->isHidden());
}

TEST_F(EmailTemplateEditorTest, AMailingKeptAsATemplateBecomesOneWithItsNameAndFiles)
{
    const int mailing = addEmailText(e("Осінні знижки"), 0, QStringLiteral("FIRM"), e("Знижки"), e("Текст знижок"));
    addFile(QStringLiteral("EMAIL_TPL"), mailing, QStringLiteral("prices.txt"), "Prices");

    // Refused without a name: nothing written, the row in hand still a mailing.
    {
        auto form = open(mailing);
        form->Record()->edit();
        form->Record()->setValue(QStringLiteral("ET_SNAME"), QVariant());
        auto* asTemplate = form->findChild<QPushButton*>(QStringLiteral("SaveAsTemplateBtn"));
        ASSERT_TRUE(asTemplate);
        asTemplate->click();
        EXPECT_NE(form->result(), int(QDialog::Accepted));
        EXPECT_EQ(form->Record()->asInteger(QStringLiteral("ET_IS_TEMPLATE")), 0);
        EXPECT_FALSE(asTemplate->isHidden());
        EXPECT_EQ(column(mailing, "ET_IS_TEMPLATE").toInt(), 0);
    }

    auto form = open(mailing);
    auto* asTemplate = form->findChild<QPushButton*>(QStringLiteral("SaveAsTemplateBtn"));
    EXPECT_EQ(asTemplate->text(), e("Як шаблон"));
    EXPECT_EQ(asTemplate->toolTip(), e("Записати як шаблон"));
    EXPECT_FALSE(asTemplate->isHidden());
    EXPECT_TRUE(asTemplate->isEnabled());
    asTemplate->click();
    EXPECT_EQ(form->result(), int(QDialog::Accepted)) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(column(mailing, "ET_IS_TEMPLATE").toInt(), -1);
    EXPECT_EQ(column(mailing, "ET_SNAME").toString(), e("Осінні знижки"));
    EXPECT_EQ(files("EMAIL_TPL", mailing), QStringList{QStringLiteral("prices.txt=Prices")});
    EXPECT_EQ(count(QStringLiteral("EMAIL_TPL")), 1);

    // A template: no "Як шаблон", no "Відкрити з шаблону".
    auto kept = open(mailing);
    EXPECT_TRUE(kept->findChild<QPushButton*>(QStringLiteral("SaveAsTemplateBtn"))->isHidden());
    EXPECT_TRUE(kept->findChild<QGroupBox*>(QStringLiteral("FromTemplatePanel"))->isHidden());
}

// The type a mailing's recipients were listed for stays: the box is off and says why.
TEST_F(EmailTemplateEditorTest, TheTypeOfAMailingIsLockedOnceMailingListsReferToIt)
{
    const int tpl = addEmailText(e("Шаблон"), -1, QStringLiteral("SCHET"), e("Т"), e("Т"));
    const int listed = addEmailText(e("З одержувачами"), 0, QStringLiteral("DOG"), e("Т"), e("Т"));
    const int empty = addEmailText(e("Без одержувачів"), 0, QStringLiteral("DOG"), e("Т"), e("Т"));
    insert(QStringLiteral("EMAIL_LIST"), {QStringLiteral("EL_KEY_ID"), QStringLiteral("EL_EMAIL_TPL_ID"), QStringLiteral("EL_F_ID")},
           {1, listed, 1});
    struct Case {
        const char* what;
        int key;
        bool copy;
        bool fromTemplate;
        bool enabled;
    };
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
        if (c.key == 0 || c.copy) form->InitTemplate(true, 0);
        if (c.fromTemplate) {
            form->LoadFromTemplate(tpl);
            EXPECT_EQ(form->Record()->asString(QStringLiteral("ET_TYPE")), QStringLiteral("DOG"));
        }
        auto* type = form->findChild<QComboBox*>(QStringLiteral("TypeDBComboBox"));
        ASSERT_TRUE(type);
        EXPECT_EQ(type->isEnabled(), c.enabled);
        EXPECT_EQ(type->toolTip().contains(e("одержувачів")), !c.enabled) << type->toolTip().toStdString();
    }
}

} // namespace
