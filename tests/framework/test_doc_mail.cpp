// The mail of documents over a real database and a stand-in mail program: template
// variables filled from a document's record, the stored files written for the mail (none
// lost to a file without content or to a name taken twice), the files a document brings,
// a stored message handed over, and "Відправити по e-mail" with and without a template.
#include "MailFixture.h"

#include "core/session/Messages.h"
#include "core/settings/DBMemIniFile.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

class DocMail : public testsupport::MailSessionTest {
protected:
    void SetUp() override
    {
        MailSessionTest::SetUp();
        addFirm(501, u("ТОВ Ліс.Буд"));
        insert(u("SCHET"),
               {u("S_KEY_ID"), u("S_F_ID"), u("S_MF_ID"), u("S_NUMBER"), u("S_DDATE"), u("S_TOTAL"), u("S_IS_DELETED"),
                u("S_DOGOVOR")},
               {701, 501, 101, u("А-15"), QDateTime(QDate(2025, 3, 5), QTime(0, 0)), 1500.0, 0,
                u("Договір №7\r\nвід 01.02.2024\tрядок")});
    }
    QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // Answers every message with answer and records its text.
    void answerAll(int answer)
    {
        asked.clear();
        core::setMessageAnswerer([this, answer](const core::MessageRequest& r) {
            asked << r.text;
            return answer;
        });
    }
    QStringList asked;
};

TEST_F(DocMail, AnInvoicesVariablesAreFilledFromItsRecord)
{
    auto q = td1->NewQuery();
    QStringList out;
    ASSERT_TRUE(TD2::FillDocTemplateTexts(
        {u("Рахунок _СчетНомер_ на _СчетСумма_ грн для _ФирмаКороткоеНазвание_"), u("Сума:"), u("_СчетДоговор_"),
         u("_счетсумма_ і _НемаТакоїЗмінної_ лишаються"), QString()},
        out, u("SCHET"), 701, 501, *q));
    ASSERT_EQ(out.size(), 5);
    // A whole sum gets its two decimals, with the decimal comma.
    EXPECT_EQ(out[0], u("Рахунок А-15 на 1500,00 грн для ТОВ Ліс.Буд"));
    // Five characters or fewer are never touched.
    EXPECT_EQ(out[1], u("Сума:"));
    // Texts come whole: their line breaks and tabs stay.
    EXPECT_EQ(out[2], u("Договір №7\r\nвід 01.02.2024\tрядок"));
    // Variables are matched exactly; one of no column of the record stays as it is.
    EXPECT_EQ(out[3], u("_счетсумма_ і _НемаТакоїЗмінної_ лишаються"));
    EXPECT_EQ(out[4], QString());
}

TEST_F(DocMail, AShortTextIsLeftAloneEvenWhenItIsAVariable)
{
    insert(u("FIRM"), {u("F_KEY_ID"), u("F_SNAME"), u("F_IS_DELETED")}, {502, u("Б"), 0});
    auto q = td1->NewQuery();
    QStringList out;
    // "_Б_" would be no variable anyway; a five-character text is not even looked at.
    TD2::FillDocTemplateTexts({u("_1234"), u("_ФирмаКороткоеНазвание_")}, out, u("FIRM"), 0, 502, *q);
    EXPECT_EQ(out, (QStringList{u("_1234"), u("Б")}));
}

TEST_F(DocMail, ADocumentOfAnotherTableFillsOnlyItsCounterparty)
{
    auto q = td1->NewQuery();
    QStringList out;
    TD2::FillDocTemplateTexts({u("_ФирмаКороткоеНазвание_: _СчетСумма_")}, out, u("VYPISKA"), 701, 501, *q);
    EXPECT_EQ(out, QStringList{u("ТОВ Ліс.Буд: _СчетСумма_")});
}

TEST_F(DocMail, EveryKindsRecordStatementIsOneTheDatabaseTakes)
{
    for (const char* table : {"DOG", "SCHET", "ACT", "RASHOD", "FORMA", "PROEKT", "OFFER", "PDRAFT", "STAND", "FIRM"}) {
        QString param;
        auto q = td1->NewQuery();
        q->setSql(TD2::DocTemplateSql(u(table), &param));
        EXPECT_NO_THROW(q->prepare()) << table;
        EXPECT_TRUE(q->hasParam(param)) << table;
        q->setParam(param, 0);
        EXPECT_NO_THROW(q->open()) << table;
    }
}

TEST_F(DocMail, StoredFilesAreWrittenInTheOrderOfTheKeysAndAFileWithoutContentIsToldNotDropped)
{
    const int a = addFile(u("SCHET"), 701, u("a.txt"), "AAA");
    const int empty = addFile(u("SCHET"), 701, u("порожній.pdf"), QByteArray());
    const int c = addFile(u("SCHET"), 701, u("c.txt"), "CCC");
    const int unnamed = addFile(u("SCHET"), 701, QString(), "NONAME");
    QStringList paths, missing;
    TD2::ExtractFiles(&paths, QStringLiteral("%1,%2,%3,%4").arg(c).arg(empty).arg(a).arg(unnamed), QString(), &missing);
    const QString dir = folder->programTemp();
    EXPECT_EQ(paths, (QStringList{dir + u("c.txt"), dir + u("a.txt"), dir + QString::number(unnamed)}));
    EXPECT_EQ(missing, QStringList{u("порожній.pdf")});
    EXPECT_EQ(fileBytes(dir + u("a.txt")), QByteArray("AAA"));
    EXPECT_EQ(fileBytes(dir + QString::number(unnamed)), QByteArray("NONAME"));
}

TEST_F(DocMail, TwoFilesOfOneNameAreBothWrittenAndNoneLeavesTheFolder)
{
    const int first = addFile(u("SCHET"), 701, u("рахунок.pdf"), "FIRST");
    const int second = addFile(u("RASHOD"), 9, u("рахунок.pdf"), "SECOND");
    const int outside = addFile(u("SCHET"), 701, u("../../outside.txt"), "OUT");
    QStringList paths;
    TD2::ExtractFiles(&paths, QStringLiteral("%1,%2,%3").arg(first).arg(second).arg(outside), QString());
    ASSERT_EQ(paths.size(), 3);
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_EQ(fileBytes(paths[0]), QByteArray("FIRST"));
    EXPECT_EQ(fileBytes(paths[1]), QByteArray("SECOND"));
    EXPECT_TRUE(paths[1].endsWith(u(".pdf")));
    EXPECT_EQ(paths[2], folder->programTemp() + u("outside.txt"));
}

TEST_F(DocMail, KeysThatAreNoListAreRefusedBeforeAnythingIsRead)
{
    QStringList paths;
    EXPECT_THROW(TD2::ExtractFiles(&paths, u("1) OR (1=1"), QString()), ProgramError);
    EXPECT_TRUE(paths.isEmpty());
    TD2::ExtractFiles(&paths, QString(), QString());
    EXPECT_TRUE(paths.isEmpty());
}

TEST_F(DocMail, TheFilesADocumentBringsWithItsOrderLinesAndSubordinates)
{
    const int own = addFile(u("SCHET"), 701, u("b.pdf"), "1");
    const int ownFirst = addFile(u("SCHET"), 701, u("a.pdf"), "1");
    const int order = addFile(u("SCHETZAKAZ"), 701, u("zakaz.pdf"), "1");
    addDocument(u("RASHOD"), 801, 501, u("В-1"));
    addDocument(u("ACT"), 802, 501, u("А-1"));
    addDocument(u("NALOG"), 803, 501, u("П-1"));
    link(u("SCHET"), 701, u("RASHOD"), 801);
    link(u("SCHET"), 701, u("ACT"), 802);
    link(u("ACT"), 802, u("NALOG"), 803);
    const int waybill = addFile(u("RASHOD"), 801, u("rashod.pdf"), "1");
    addFile(u("ACT"), 802, u("act.pdf"), "1");   // acts keep no files of their own for mail
    const int tax = addFile(u("NALOG"), 803, u("nalog.xml"), "1");
    addFile(u("FIRM"), 501, u("firm.pdf"), "1");

    QStringList own1;
    TD2::CollectDocFileKeys(own1, u("SCHET"), 701, false);
    EXPECT_EQ(own1, (QStringList{QString::number(ownFirst), QString::number(own)}));

    QStringList all;
    TD2::CollectDocFileKeys(all, u("SCHET"), 701, true);
    QStringList expected{QString::number(ownFirst), QString::number(own), QString::number(order)};
    EXPECT_EQ(all.mid(0, 3), expected);
    EXPECT_EQ(QSet<QString>(all.begin() + 3, all.end()),
              (QSet<QString>{QString::number(waybill), QString::number(tax)}));
    EXPECT_EQ(all.size(), 5);

    // A document outside the tables that keep files brings only its subordinates'.
    QStringList ofAct;
    TD2::CollectDocFileKeys(ofAct, u("ACT"), 802, true);
    EXPECT_EQ(ofAct, QStringList{QString::number(tax)});
}

TEST_F(DocMail, AStoredMessageGoesWithItsFilesAndAMissingOneIsAskedAbout)
{
    const int contact = addContact(501, u("Іван"), u("ivan@lis.ua"), true);
    insert(u("ACTION_F"),
           {u("ACT_KEY_ID"), u("ACT_F_ID"), u("ACT_F_CONTACT_ID"), u("ACT_TYPE"), u("ACT_ACTION_SUBJECT"),
            u("ACT_ACTION_TEXT")},
           {601, 501, contact, -502, u("Тема"), u("Рядок 1\r\nРядок 2")});
    const int file = addFile(u("ACTION_F"), 601, u("рахунок.pdf"), "PDF");
    ASSERT_TRUE(d2->SendActionEmail(601, false));
    EXPECT_EQ(mailProgram->args(), (QStringList{u("--subject"), u("Тема"), u("--body"), u("Рядок 1\r\nРядок 2"),
                                                u("--attach"), folder->programTemp() + u("рахунок.pdf"),
                                                u("ТОВ_ЛисБуд <ivan@lis.ua>")}));
    Q_UNUSED(file);

    // A file without content: the user is told its name and decides.
    addFile(u("ACTION_F"), 601, u("скан.jpg"), QByteArray());
    answerAll(core::mrNo);
    EXPECT_FALSE(d2->SendActionEmail(601, false));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], u("Ці файли збережені без вмісту і не будуть додані до листа:\r\n\"скан.jpg\"\r\nВідправити "
                          "лист без них?"));
    EXPECT_EQ(mailProgram->calls().size(), 1);
    answerAll(core::mrYes);
    EXPECT_TRUE(d2->SendActionEmail(601, false));
    ASSERT_EQ(mailProgram->calls().size(), 2);
    EXPECT_TRUE(mailProgram->calls()[1].contains(folder->programTemp() + u("рахунок.pdf")));
}

TEST_F(DocMail, WithATemplateTheMessageHasItsTextsItsFilesFirstAndTheSignature)
{
    addContact(501, u("Петро"), u("petro@lis.ua"), false);
    addContact(501, u("Іван"), u("a@lis.ua; b@lis.ua; c@lis.ua; d@lis.ua"), true);
    const int tpl = addEmailText(u("Рахунок"), -1, u("SCHET"), u("Рахунок _СчетНомер_"),
                                 u("Добрий день!\r\nДо сплати _СчетСумма_ грн."));
    const int tplFile = addFile(u("EMAIL_TPL"), tpl, u("умови.txt"), "TERMS");
    addFile(u("EMAIL_TPL_LANG2"), tpl, u("terms.txt"), "EN");
    addFile(u("SCHET"), 701, u("рахунок.pdf"), "PDF");
    pickInList(tpl);
    ASSERT_TRUE(d2->SendDocsByEmail(u("SCHET"), 701, 501, false, settings));
    const QString dir = folder->programTemp();
    EXPECT_EQ(mailProgram->args(),
              (QStringList{u("--cc"), u("ТОВ_ЛисБуд <b@lis.ua>"), u("--bcc"), u("ТОВ_ЛисБуд <c@lis.ua>"), u("--bcc"),
                           u("ТОВ_ЛисБуд <d@lis.ua>"), u("--subject"), u("Рахунок А-15"), u("--body"),
                           u("Добрий день!\r\nДо сплати 1500,00 грн.\r\n\r\nЗ повагою\r\nОксана"), u("--attach"),
                           dir + u("умови.txt"), u("--attach"), dir + u("рахунок.pdf"), u("ТОВ_ЛисБуд <a@lis.ua>")}));
    Q_UNUSED(tplFile);
    // The template is offered first next time.
    EXPECT_EQ(td1->ProfileIni()->ReadInteger(u("Останні значення"), u("Останній: шаблон повідомлення emailSCHET"), 0),
              tpl);
}

TEST_F(DocMail, ASecondLanguageContactGetsTheSecondTextsAndFiles)
{
    addContact(501, u("John"), u("john@lis.ua"), true, true);
    const int tpl = addEmailText(u("Рахунок"), -1, u("SCHET"), u("Рахунок"), u("Текст"), u("Invoice _СчетНомер_"),
                                 u("Dear John"));
    addFile(u("EMAIL_TPL"), tpl, u("умови.txt"), "TERMS");
    addFile(u("EMAIL_TPL_LANG2"), tpl, u("terms.txt"), "EN");
    pickInList(tpl);
    ASSERT_TRUE(d2->SendDocsByEmail(u("SCHET"), 701, 501, false, settings));
    const QStringList args = mailProgram->args();
    EXPECT_TRUE(args.contains(u("Invoice А-15")));
    EXPECT_TRUE(args.contains(u("Dear John\r\n\r\nЗ повагою\r\nОксана")));
    EXPECT_TRUE(args.contains(folder->programTemp() + u("terms.txt")));
    EXPECT_FALSE(args.contains(folder->programTemp() + u("умови.txt")));
}

TEST_F(DocMail, WithoutATemplateTheUserDecidesOnTheLinkedDocuments)
{
    addContact(501, u("Іван"), u("ivan@lis.ua"), true);
    addFile(u("SCHET"), 701, u("рахунок.pdf"), "PDF");
    addFile(u("SCHETZAKAZ"), 701, u("замовлення.pdf"), "Z");
    pickInList(0);
    // Cancel: nothing goes.
    answerAll(core::mrCancel);
    EXPECT_FALSE(d2->SendDocsByEmail(u("SCHET"), 701, 501, false, settings));
    EXPECT_EQ(asked, QStringList{u("Додавати всі підлеглі та пов’язані документи?")});
    EXPECT_TRUE(mailProgram->calls().isEmpty());
    // Yes: the order lines' file too; the default subject, the contact and the signature.
    answerAll(core::mrYes);
    ASSERT_TRUE(d2->SendDocsByEmail(u("SCHET"), 701, 501, false, settings));
    const QString dir = folder->programTemp();
    EXPECT_EQ(mailProgram->args(),
              (QStringList{u("--subject"), u("Документи"), u("--body"), u("Іван\r\n\r\nЗ повагою\r\nОксана"),
                           u("--attach"), dir + u("рахунок.pdf"), u("--attach"), dir + u("замовлення.pdf"),
                           u("ТОВ_ЛисБуд <ivan@lis.ua>")}));
    EXPECT_EQ(td1->ProfileIni()->ReadInteger(u("Останні значення"), u("Останній: шаблон повідомлення emailSCHET"), -1),
              0);
}

TEST_F(DocMail, AMailProgramThatRefusesLeavesTheLastTemplateAsItWas)
{
    addContact(501, u("Іван"), u("ivan@lis.ua"), true);
    const int tpl = addEmailText(u("Рахунок"), -1, u("SCHET"), u("Рахунок"), u("Текст"));
    mailProgram.reset();
    mailProgram = std::make_unique<testsupport::RecordingMailProgram>(3);
    pickInList(tpl);
    answerAll(core::mrOk);
    EXPECT_FALSE(d2->SendDocsByEmail(u("SCHET"), 701, 501, false, settings));
    EXPECT_EQ(asked, QStringList{u("Помилка при формуванні листа!")});
    EXPECT_EQ(td1->ProfileIni()->ReadInteger(u("Останні значення"), u("Останній: шаблон повідомлення emailSCHET"), -1),
              -1);
}

} // namespace
