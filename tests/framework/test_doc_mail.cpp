// The mail of documents over a real database and a stand-in mail program: template
// variables filled from a document's record, the stored files written for the mail (none
// lost to a file without content or to a name taken twice), the files a document brings,
// a stored message handed over, and "Відправити по e-mail" with and without a template.
#include "MailFixture.h"

#include "core/session/Messages.h"
#include "core/settings/DBMemIniFile.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "support/SmtpSink.h"
#include "support/TypedNumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString dmU(const char* text) { return QString::fromUtf8(text); }

class DocMail : public testsupport::MailSessionTest {
protected:
    void SetUp() override
    {
        MailSessionTest::SetUp();
        addFirm(501, dmU("ТОВ Ліс.Буд"));
        insert(dmU("SCHET"),
               {dmU("S_KEY_ID"), dmU("S_F_ID"), dmU("S_MF_ID"), dmU("S_NUMBER"), dmU("S_DDATE"), dmU("S_TOTAL"), dmU("S_IS_DELETED"),
                dmU("S_DOGOVOR")},
               {701, 501, 101, dmU("А-15"), QDateTime(QDate(2025, 3, 5), QTime(0, 0)), 1500.0, 0,
                dmU("Договір №7\r\nвід 01.02.2024\tрядок")});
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
        {dmU("Рахунок _СчетНомер_ на _СчетСумма_ грн для _ФирмаКороткоеНазвание_"), dmU("Сума:"), dmU("_СчетДоговор_"),
         dmU("_счетсумма_ і _НемаТакоїЗмінної_ лишаються"), QString()},
        out, dmU("SCHET"), 701, 501, *q));
    ASSERT_EQ(out.size(), 5);
    // A whole sum gets its two decimals, with the decimal comma.
    EXPECT_EQ(out[0], dmU("Рахунок А-15 на 1500,00 грн для ТОВ Ліс.Буд"));
    // Five characters or fewer are never touched.
    EXPECT_EQ(out[1], dmU("Сума:"));
    // Texts come whole: their line breaks and tabs stay.
    EXPECT_EQ(out[2], dmU("Договір №7\r\nвід 01.02.2024\tрядок"));
    // Variables are matched exactly; one of no column of the record stays as it is.
    EXPECT_EQ(out[3], dmU("_счетсумма_ і _НемаТакоїЗмінної_ лишаються"));
    EXPECT_EQ(out[4], QString());
}

// What a user typed is sent as typed: a value put into the text is never read again as a
// variable, whichever column comes first in the record.
TEST_F(DocMail, TypedValuesHoldingVariablesAreFilledAsTyped)
{
    const QString firm = dmU("Фірма _СчетНомер_ _СчетДоговор_");
    const QString number = dmU("№_ФирмаКороткоеНазвание_");
    const QString contract = dmU("_СчетСумма_ і _СчетНомер_ та _СчетНомер");
    exec(dmU("UPDATE FIRM SET F_SNAME='%1' WHERE F_KEY_ID=501").arg(firm));
    exec(dmU("UPDATE SCHET SET S_NUMBER='%1', S_DOGOVOR='%2' WHERE S_KEY_ID=701").arg(number, contract));
    auto q = td1->NewQuery();
    QStringList out;
    ASSERT_TRUE(TD2::FillDocTemplateTexts(
        {dmU("Рахунок _СчетНомер_ для _ФирмаКороткоеНазвание_ за _СчетДоговор_ на _СчетСумма_"),
         dmU("_СчетДоговор__ кінець")},
        out, dmU("SCHET"), 701, 501, *q));
    EXPECT_EQ(out, (QStringList{dmU("Рахунок ") + number + dmU(" для ") + firm + dmU(" за ") + contract +
                                    dmU(" на 1500,00"),
                                // A value's last characters and the text after it make no variable.
                                contract + dmU("_ кінець")}));
}

// A sum stored as typed goes into the mail as typed, with the decimal comma and two decimals
// at least, never with a double's binary remainder.
TEST_F(DocMail, ASumIsMailedAsTyped)
{
    auto q = td1->NewQuery();
    for (const testsupport::TypedNumber& n : testsupport::TypedNumbers()) {
        SCOPED_TRACE(n.typed.toStdString());
        td1->RunWrite([&] {
            td1->ExecSqlParams(dmU("UPDATE SCHET SET S_TOTAL=:T WHERE S_KEY_ID=701"), {dmU("T")}, {n.stored}, false);
        });
        QStringList out;
        ASSERT_TRUE(TD2::FillDocTemplateTexts({dmU("Рахунок _СчетНомер_ на _СчетСумма_ грн")}, out, dmU("SCHET"), 701, 501, *q));
        ASSERT_EQ(out.size(), 1);
        QString sum = QString(n.held).replace(u'.', u',');
        if (!sum.contains(u',')) sum += u',';
        while (sum.section(u',', 1).size() < 2) sum += u'0';
        EXPECT_EQ(out[0], dmU("Рахунок А-15 на ") + sum + dmU(" грн"));
    }
}

TEST_F(DocMail, AShortTextIsLeftAloneEvenWhenItIsAVariable)
{
    insert(dmU("FIRM"), {dmU("F_KEY_ID"), dmU("F_SNAME"), dmU("F_IS_DELETED")}, {502, dmU("Б"), 0});
    auto q = td1->NewQuery();
    QStringList out;
    // "_Б_" would be no variable anyway; a five-character text is not even looked at.
    TD2::FillDocTemplateTexts({dmU("_1234"), dmU("_ФирмаКороткоеНазвание_")}, out, dmU("FIRM"), 0, 502, *q);
    EXPECT_EQ(out, (QStringList{dmU("_1234"), dmU("Б")}));
}

TEST_F(DocMail, ADocumentOfAnotherTableFillsOnlyItsCounterparty)
{
    auto q = td1->NewQuery();
    QStringList out;
    TD2::FillDocTemplateTexts({dmU("_ФирмаКороткоеНазвание_: _СчетСумма_")}, out, dmU("VYPISKA"), 701, 501, *q);
    EXPECT_EQ(out, QStringList{dmU("ТОВ Ліс.Буд: _СчетСумма_")});
}

TEST_F(DocMail, EveryKindsRecordStatementIsOneTheDatabaseTakes)
{
    for (const char* table : {"DOG", "SCHET", "ACT", "RASHOD", "FORMA", "PROEKT", "OFFER", "PDRAFT", "STAND", "FIRM"}) {
        QString param;
        auto q = td1->NewQuery();
        q->setSql(TD2::DocTemplateSql(dmU(table), &param));
        EXPECT_NO_THROW(q->prepare()) << table;
        EXPECT_TRUE(q->hasParam(param)) << table;
        q->setParam(param, 0);
        EXPECT_NO_THROW(q->open()) << table;
    }
}

TEST_F(DocMail, StoredFilesAreWrittenInTheOrderOfTheKeysAndAFileWithoutContentIsToldNotDropped)
{
    const int a = addFile(dmU("SCHET"), 701, dmU("a.txt"), "AAA");
    const int empty = addFile(dmU("SCHET"), 701, dmU("порожній.pdf"), QByteArray());
    const int c = addFile(dmU("SCHET"), 701, dmU("c.txt"), "CCC");
    const int unnamed = addFile(dmU("SCHET"), 701, QString(), "NONAME");
    QStringList paths, missing;
    TD2::ExtractFiles(&paths, QStringLiteral("%1,%2,%3,%4").arg(c).arg(empty).arg(a).arg(unnamed), QString(), &missing);
    const QString dir = folder->programTemp();
    EXPECT_EQ(paths, (QStringList{dir + dmU("c.txt"), dir + dmU("a.txt"), dir + QString::number(unnamed)}));
    EXPECT_EQ(missing, QStringList{dmU("порожній.pdf")});
    EXPECT_EQ(fileBytes(dir + dmU("a.txt")), QByteArray("AAA"));
    EXPECT_EQ(fileBytes(dir + QString::number(unnamed)), QByteArray("NONAME"));
}

TEST_F(DocMail, TwoFilesOfOneNameAreBothWrittenAndNoneLeavesTheFolder)
{
    const int first = addFile(dmU("SCHET"), 701, dmU("рахунок.pdf"), "FIRST");
    const int second = addFile(dmU("RASHOD"), 9, dmU("рахунок.pdf"), "SECOND");
    const int outside = addFile(dmU("SCHET"), 701, dmU("../../outside.txt"), "OUT");
    QStringList paths;
    TD2::ExtractFiles(&paths, QStringLiteral("%1,%2,%3").arg(first).arg(second).arg(outside), QString());
    ASSERT_EQ(paths.size(), 3);
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_EQ(fileBytes(paths[0]), QByteArray("FIRST"));
    EXPECT_EQ(fileBytes(paths[1]), QByteArray("SECOND"));
    EXPECT_TRUE(paths[1].endsWith(dmU(".pdf")));
    EXPECT_EQ(paths[2], folder->programTemp() + dmU("outside.txt"));
}

TEST_F(DocMail, KeysThatAreNoListAreRefusedBeforeAnythingIsRead)
{
    QStringList paths;
    EXPECT_THROW(TD2::ExtractFiles(&paths, dmU("1) OR (1=1"), QString()), ProgramError);
    EXPECT_TRUE(paths.isEmpty());
    TD2::ExtractFiles(&paths, QString(), QString());
    EXPECT_TRUE(paths.isEmpty());
}

TEST_F(DocMail, TheFilesADocumentBringsWithItsOrderLinesAndSubordinates)
{
    const int own = addFile(dmU("SCHET"), 701, dmU("b.pdf"), "1");
    const int ownFirst = addFile(dmU("SCHET"), 701, dmU("a.pdf"), "1");
    const int order = addFile(dmU("SCHETZAKAZ"), 701, dmU("zakaz.pdf"), "1");
    addDocument(dmU("RASHOD"), 801, 501, dmU("В-1"));
    addDocument(dmU("ACT"), 802, 501, dmU("А-1"));
    addDocument(dmU("NALOG"), 803, 501, dmU("П-1"));
    link(dmU("SCHET"), 701, dmU("RASHOD"), 801);
    link(dmU("SCHET"), 701, dmU("ACT"), 802);
    link(dmU("ACT"), 802, dmU("NALOG"), 803);
    const int waybill = addFile(dmU("RASHOD"), 801, dmU("rashod.pdf"), "1");
    addFile(dmU("ACT"), 802, dmU("act.pdf"), "1");   // acts keep no files of their own for mail
    const int tax = addFile(dmU("NALOG"), 803, dmU("nalog.xml"), "1");
    addFile(dmU("FIRM"), 501, dmU("firm.pdf"), "1");

    QStringList own1;
    TD2::CollectDocFileKeys(own1, dmU("SCHET"), 701, false);
    EXPECT_EQ(own1, (QStringList{QString::number(ownFirst), QString::number(own)}));

    QStringList all;
    TD2::CollectDocFileKeys(all, dmU("SCHET"), 701, true);
    QStringList expected{QString::number(ownFirst), QString::number(own), QString::number(order)};
    EXPECT_EQ(all.mid(0, 3), expected);
    EXPECT_EQ(QSet<QString>(all.begin() + 3, all.end()),
              (QSet<QString>{QString::number(waybill), QString::number(tax)}));
    EXPECT_EQ(all.size(), 5);

    // A document outside the tables that keep files brings only its subordinates'.
    QStringList ofAct;
    TD2::CollectDocFileKeys(ofAct, dmU("ACT"), 802, true);
    EXPECT_EQ(ofAct, QStringList{QString::number(tax)});
}

TEST_F(DocMail, AStoredMessageGoesWithItsFilesAndAMissingOneIsAskedAbout)
{
    const int contact = addContact(501, dmU("Іван"), dmU("ivan@lis.ua"), true);
    insert(dmU("ACTION_F"),
           {dmU("ACT_KEY_ID"), dmU("ACT_F_ID"), dmU("ACT_F_CONTACT_ID"), dmU("ACT_TYPE"), dmU("ACT_ACTION_SUBJECT"),
            dmU("ACT_ACTION_TEXT")},
           {601, 501, contact, -502, dmU("Тема"), dmU("Рядок 1\r\nРядок 2")});
    const int file = addFile(dmU("ACTION_F"), 601, dmU("рахунок.pdf"), "PDF");
    ASSERT_TRUE(d2->SendActionEmail(601, false));
    EXPECT_EQ(mailProgram->args(), (QStringList{dmU("--subject"), dmU("Тема"), dmU("--body"), dmU("Рядок 1\r\nРядок 2"),
                                                dmU("--attach"), folder->programTemp() + dmU("рахунок.pdf"),
                                                dmU("ТОВ_ЛисБуд <ivan@lis.ua>")}));
    Q_UNUSED(file);

    // A file without content: the user is told its name and decides.
    addFile(dmU("ACTION_F"), 601, dmU("скан.jpg"), QByteArray());
    answerAll(core::mrNo);
    EXPECT_FALSE(d2->SendActionEmail(601, false));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], dmU("Ці файли збережені без вмісту і не будуть додані до листа:\r\n\"скан.jpg\"\r\nВідправити "
                          "лист без них?"));
    EXPECT_EQ(mailProgram->calls().size(), 1);
    answerAll(core::mrYes);
    EXPECT_TRUE(d2->SendActionEmail(601, false));
    ASSERT_EQ(mailProgram->calls().size(), 2);
    EXPECT_TRUE(mailProgram->calls()[1].contains(folder->programTemp() + dmU("рахунок.pdf")));
}

TEST_F(DocMail, WithATemplateTheMessageHasItsTextsItsFilesFirstAndTheSignature)
{
    addContact(501, dmU("Петро"), dmU("petro@lis.ua"), false);
    addContact(501, dmU("Іван"), dmU("a@lis.ua; b@lis.ua; c@lis.ua; d@lis.ua"), true);
    const int tpl = addEmailText(dmU("Рахунок"), -1, dmU("SCHET"), dmU("Рахунок _СчетНомер_"),
                                 dmU("Добрий день!\r\nДо сплати _СчетСумма_ грн."));
    const int tplFile = addFile(dmU("EMAIL_TPL"), tpl, dmU("умови.txt"), "TERMS");
    addFile(dmU("EMAIL_TPL_LANG2"), tpl, dmU("terms.txt"), "EN");
    addFile(dmU("SCHET"), 701, dmU("рахунок.pdf"), "PDF");
    pickInList(tpl);
    ASSERT_TRUE(d2->SendDocsByEmail(dmU("SCHET"), 701, 501, false, settings));
    const QString dir = folder->programTemp();
    EXPECT_EQ(mailProgram->args(),
              (QStringList{dmU("--cc"), dmU("ТОВ_ЛисБуд <b@lis.ua>"), dmU("--bcc"), dmU("ТОВ_ЛисБуд <c@lis.ua>"), dmU("--bcc"),
                           dmU("ТОВ_ЛисБуд <d@lis.ua>"), dmU("--subject"), dmU("Рахунок А-15"), dmU("--body"),
                           dmU("Добрий день!\r\nДо сплати 1500,00 грн.\r\n\r\nЗ повагою\r\nОксана"), dmU("--attach"),
                           dir + dmU("умови.txt"), dmU("--attach"), dir + dmU("рахунок.pdf"), dmU("ТОВ_ЛисБуд <a@lis.ua>")}));
    Q_UNUSED(tplFile);
    // The template is offered first next time.
    EXPECT_EQ(td1->ProfileIni()->ReadInteger(dmU("Останні значення"), dmU("Останній: шаблон повідомлення emailSCHET"), 0),
              tpl);
}

TEST_F(DocMail, ASecondLanguageContactGetsTheSecondTextsAndFiles)
{
    addContact(501, dmU("John"), dmU("john@lis.ua"), true, true);
    const int tpl = addEmailText(dmU("Рахунок"), -1, dmU("SCHET"), dmU("Рахунок"), dmU("Текст"), dmU("Invoice _СчетНомер_"),
                                 dmU("Dear John"));
    addFile(dmU("EMAIL_TPL"), tpl, dmU("умови.txt"), "TERMS");
    addFile(dmU("EMAIL_TPL_LANG2"), tpl, dmU("terms.txt"), "EN");
    pickInList(tpl);
    ASSERT_TRUE(d2->SendDocsByEmail(dmU("SCHET"), 701, 501, false, settings));
    const QStringList args = mailProgram->args();
    EXPECT_TRUE(args.contains(dmU("Invoice А-15")));
    EXPECT_TRUE(args.contains(dmU("Dear John\r\n\r\nЗ повагою\r\nОксана")));
    EXPECT_TRUE(args.contains(folder->programTemp() + dmU("terms.txt")));
    EXPECT_FALSE(args.contains(folder->programTemp() + dmU("умови.txt")));
}

TEST_F(DocMail, WithoutATemplateTheUserDecidesOnTheLinkedDocuments)
{
    addContact(501, dmU("Іван"), dmU("ivan@lis.ua"), true);
    addFile(dmU("SCHET"), 701, dmU("рахунок.pdf"), "PDF");
    addFile(dmU("SCHETZAKAZ"), 701, dmU("замовлення.pdf"), "Z");
    // A template there is, but the user chooses none.
    addEmailText(dmU("Рахунок"), -1, dmU("SCHET"), dmU("Рахунок"), dmU("Текст"));
    pickInList(0);
    // Cancel: nothing goes.
    answerAll(core::mrCancel);
    EXPECT_FALSE(d2->SendDocsByEmail(dmU("SCHET"), 701, 501, false, settings));
    EXPECT_EQ(asked, QStringList{dmU("Додавати всі підлеглі та пов’язані документи?")});
    EXPECT_TRUE(mailProgram->calls().isEmpty());
    // Yes: the order lines' file too; the default subject, the contact and the signature.
    answerAll(core::mrYes);
    ASSERT_TRUE(d2->SendDocsByEmail(dmU("SCHET"), 701, 501, false, settings));
    const QString dir = folder->programTemp();
    EXPECT_EQ(mailProgram->args(),
              (QStringList{dmU("--subject"), dmU("Документи"), dmU("--body"), dmU("Іван\r\n\r\nЗ повагою\r\nОксана"),
                           dmU("--attach"), dir + dmU("рахунок.pdf"), dmU("--attach"), dir + dmU("замовлення.pdf"),
                           dmU("ТОВ_ЛисБуд <ivan@lis.ua>")}));
    EXPECT_EQ(td1->ProfileIni()->ReadInteger(dmU("Останні значення"), dmU("Останній: шаблон повідомлення emailSCHET"), -1),
              0);
}

TEST_F(DocMail, AMailProgramThatRefusesLeavesTheLastTemplateAsItWas)
{
    addContact(501, dmU("Іван"), dmU("ivan@lis.ua"), true);
    const int tpl = addEmailText(dmU("Рахунок"), -1, dmU("SCHET"), dmU("Рахунок"), dmU("Текст"));
    // The invoice's file: a letter without one would be asked about first.
    addFile(dmU("SCHET"), 701, dmU("рахунок.pdf"), "PDF");
    mailProgram.reset();
    mailProgram = std::make_unique<testsupport::RecordingMailProgram>(3);
    pickInList(tpl);
    answerAll(core::mrOk);
    EXPECT_FALSE(d2->SendDocsByEmail(dmU("SCHET"), 701, 501, false, settings));
    EXPECT_EQ(asked,
              QStringList{dmU("Помилка при формуванні листа!\r\nРобочий стіл не знайшов поштової програми, якій передати лист.")});
    EXPECT_EQ(td1->ProfileIni()->ReadInteger(dmU("Останні значення"), dmU("Останній: шаблон повідомлення emailSCHET"), -1),
              -1);
}

// A letter that cannot be made says why: the counterparty has no e-mail, there is no
// template of invoices (the user may write without one), the desktop has no mail program
// (its own words follow).
TEST_F(DocMail, ALetterThatCannotGoSaysWhy)
{
    struct Case {
        const char* title;
        const char* email;     // of the main contact
        bool withTemplate;
        int answer;            // to every question
        const char* said;      // by the stand-in mail program; null: it takes the letter
        QStringList asked;
        bool handedOver;
    } cases[] = {
        {"no e-mail", "", true, core::mrOk, nullptr,
         {dmU("Лист не складено: у фірми «ТОВ Ліс.Буд» немає адреси e-mail. Вкажіть e-mail її основного контакту.")}, false},
        // An e-mail that is no address: never handed over as it is, nor with its blank taken out.
        {"a blank inside the e-mail", "ivan petrenko@lis.ua", true, core::mrOk, nullptr,
         {dmU("Лист не складено: Адреса e-mail «ivan petrenko@lis.ua» контакту «Іван» фірми «ТОВ Ліс.Буд» — не адреса: у "
              "ній пробіл, а адреса e-mail пробілів не має. Виправте e-mail контакту.")},
         false},
        {"no at sign in the e-mail", "ivan.lis.ua", true, core::mrOk, nullptr,
         {dmU("Лист не складено: Адреса e-mail «ivan.lis.ua» контакту «Іван» фірми «ТОВ Ліс.Буд» — не адреса: у ній немає "
              "«@». Виправте e-mail контакту.")},
         false},
        {"no template, not without one", "ivan@lis.ua", false, core::mrNo, nullptr,
         {dmU("Немає шаблонів e-mail для документів «Рахунки» (їх додають у настройках періоду: «ПЕРІОД ЩОДЕННИК» → "
              "«Списки розсилки», таблиця «Шаблони для розсилок по e-mail»). Скласти лист без шаблону, з темою й підписом за умовчанням?")},
         false},
        {"no template, without one", "ivan@lis.ua", false, core::mrYes, nullptr,
         {dmU("Немає шаблонів e-mail для документів «Рахунки» (їх додають у настройках періоду: «ПЕРІОД ЩОДЕННИК» → "
              "«Списки розсилки», таблиця «Шаблони для розсилок по e-mail»). Скласти лист без шаблону, з темою й підписом за умовчанням?"),
          dmU("Додавати всі підлеглі та пов’язані документи?")},
         true},
        {"no mail program", "ivan@lis.ua", true, core::mrOk,
         "xdg-email: no method available for opening 'mailto:ivan@lis.ua'",
         {dmU("Помилка при формуванні листа!\r\nРобочий стіл не знайшов поштової програми, якій передати лист.\r\n"
              "Відповідь робочого столу: xdg-email: no method available for opening 'mailto:…'")},
         false},
    };
    // The invoice's file: a letter without one would be asked about first.
    addFile(dmU("SCHET"), 701, dmU("рахунок.pdf"), "PDF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        exec(dmU("DELETE FROM FIRM_CONTACT"));
        exec(dmU("DELETE FROM EMAIL_TPL"));
        addContact(501, dmU("Іван"), dmU(c.email), true);
        const int tpl = c.withTemplate ? addEmailText(dmU("Рахунок"), -1, dmU("SCHET"), dmU("Рахунок"), dmU("Текст")) : 0;
        mailProgram.reset();
        mailProgram = std::make_unique<testsupport::RecordingMailProgram>(c.said ? 3 : 0, QByteArray(c.said ? c.said : ""));
        if (tpl) pickInList(tpl);
        answerAll(c.answer);
        EXPECT_EQ(d2->SendDocsByEmail(dmU("SCHET"), 701, 501, false, settings), c.handedOver);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(!mailProgram->calls().isEmpty(), c.handedOver || c.said) << "the mail program was reached";
    }
}

// Where the desktop cannot take the letter and the settings name an SMTP server, the letter
// goes over that server as a queued message: whole names, the document's file, marked sent.
TEST_F(DocMail, WithoutAMailProgramTheLetterGoesOverTheSmtpServerOfTheSettings)
{
    testsupport::SmtpSink sink;
    settings.setValue(dmU("E-mail: SMTP сервер"), dmU("127.0.0.1"));
    settings.setValue(dmU("E-mail: порт"), sink.port());
    addContact(501, dmU("Петро"), dmU("petro@lis.ua"), false);
    addContact(501, dmU("Іван"), dmU("ivan@lis.ua"), true);
    const int tpl = addEmailText(dmU("Рахунок"), -1, dmU("SCHET"), dmU("Рахунок _СчетНомер_"), dmU("До сплати _СчетСумма_ грн."));
    addFile(dmU("SCHET"), 701, dmU("рахунок.pdf"), "%PDF-1.4 invoice");
    addFile(dmU("SCHET"), 701, dmU("порожній.txt"), QByteArray());
    mailProgram.reset();
    mailProgram = std::make_unique<testsupport::RecordingMailProgram>(3, "xdg-email: no method available");
    pickInList(tpl);
    // Yes to sending without the empty file, yes to the SMTP server.
    answerAll(core::mrYes);
    ASSERT_TRUE(d2->SendDocsByEmail(dmU("SCHET"), 701, 501, false, settings)) << asked.join(u'\n').toStdString();
    // The sending runs in the mail thread; its steps with the database come to this one.
    QElapsedTimer waited;
    waited.start();
    while (d2->MailBusy() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    EXPECT_FALSE(d2->MailBusy());
    ASSERT_EQ(sink.count(), 1) << asked.join(u'\n').toStdString();
    sink.keep(1, QStringLiteral("invoice-by-smtp"));
    EXPECT_EQ(sink.recipients(1), QStringList{dmU("ivan@lis.ua")});
    EXPECT_EQ(sink.sender(1), dmU("oksana@alfa.ua"));
    const QJsonObject p = sink.parsed(1);
    const QJsonObject to = p.value(dmU("addresses")).toObject().value(dmU("To")).toArray().at(0).toObject();
    EXPECT_EQ(to.value(dmU("name")).toString(), dmU("ТОВ Ліс.Буд"));
    QStringList files;
    for (const auto part : p.value(dmU("parts")).toArray())
        if (!part.toObject().value(dmU("filename")).toString().isEmpty()) files << part.toObject().value(dmU("filename")).toString();
    EXPECT_EQ(files, QStringList{dmU("рахунок.pdf")});
    EXPECT_EQ(p.value(dmU("headers")).toObject().value(dmU("Subject")).toArray().at(0).toString(), dmU("Рахунок А-15"));
    // Queued, then marked sent; the user was told it went.
    EXPECT_EQ(count(dmU("ACTION_F"), dmU("ACT_TYPE=-503 AND ACT_ACTION_F_ADDR='ivan@lis.ua'")), 1);
    ASSERT_GE(asked.size(), 3);
    EXPECT_TRUE(asked[1].startsWith(dmU("Помилка при формуванні листа!\r\nРобочий стіл не знайшов поштової програми")))
        << asked[1].toStdString();
    // Why, the question whole, then the desktop's own words.
    EXPECT_TRUE(asked[1].endsWith(dmU("поштової програми, якій передати лист.\r\n\r\nВідправити лист через SMTP-сервер "
                                      "«127.0.0.1» з настройок періоду? Його буде збережено серед повідомлень і "
                                      "відправлено зараз.\r\n\r\nВідповідь робочого столу: xdg-email: no method available")))
        << asked[1].toStdString();
    EXPECT_EQ(asked.last(), dmU("Лист «Рахунок А-15» для ivan@lis.ua відправлено."));
}

// A letter without a template and without a default subject goes over SMTP named by its
// document: a queued message is not kept without a subject.
TEST_F(DocMail, ALetterWithoutASubjectGoesOverSmtpNamedByItsDocument)
{
    testsupport::SmtpSink sink;
    settings.setValue(dmU("E-mail: SMTP сервер"), dmU("127.0.0.1"));
    settings.setValue(dmU("E-mail: порт"), sink.port());
    settings.setValue(dmU("e-mail: тема email за умовчанням"), QString());
    addContact(501, dmU("Іван"), dmU("ivan@lis.ua"), true);
    mailProgram.reset();
    mailProgram = std::make_unique<testsupport::RecordingMailProgram>(3, "xdg-email: no method available");
    answerAll(core::mrYes);
    ASSERT_TRUE(d2->SendDocsByEmail(dmU("SCHET"), 701, 501, false, settings)) << asked.join(u'\n').toStdString();
    QElapsedTimer waited;
    waited.start();
    while (d2->MailBusy() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    ASSERT_EQ(sink.count(), 1) << asked.join(u'\n').toStdString();
    sink.keep(1, QStringLiteral("invoice-without-subject-by-smtp"));
    const QJsonObject p = sink.parsed(1);
    EXPECT_EQ(p.value(dmU("headers")).toObject().value(dmU("Subject")).toArray().at(0).toString(),
              dmU("Рахунки: № А-15 від 05.03.2025"));
    EXPECT_EQ(count(dmU("ACTION_F"), dmU("ACT_TYPE=-503 AND ACT_ACTION_SUBJECT='Рахунки: № А-15 від 05.03.2025'")), 1);
}

} // namespace
