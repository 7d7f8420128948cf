// Around the invoices over a real database: their template variables, "Відправити по
// e-mail" from the list with its recipients, stored files and the printed copy, the
// advanced search by amount and owner, the group change of the state and the mailing,
// each through the invoice list's own actions.
#include "InvoiceFixture.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "exchange/mail/MailRegistration.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/dm2/ParamsChangeForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/SearchAdvancedForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/templates/PrintByTemplate.h"
#include "support/OfficeReadBack.h"
#include "support/RecordingMailProgram.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"
#include "support/XlsxReadBack.h"
#include "users/settings/OptionsForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeySequence>
#include <QThread>
#include <gtest/gtest.h>

using sales::TListSchetForm;

namespace {

// Source literals are read as UTF-8 here, so Cyrillic setting names, column values and expected
// texts compare equal to what the program stores. Plain Latin-1 conversion would garble them.
QString imU(const char* text) { return QString::fromUtf8(text); }

class InvoiceMail : public testsupport::InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        // The group mailing action of the list is enabled only while mail is registered, so this
        // has to precede the tests. TearDown takes the registration back.
        exchange::RegisterMail();
        folder = std::make_unique<testsupport::ExportFolderScope>();
        mailProgram = std::make_unique<testsupport::RecordingMailProgram>();
        // The "///" in the signature stands for a line break: in the letter it arrives as "З
        // повагою\r\nОксана", set off from the text by an empty line.
        settings.setValue(imU("e-mail: підпис email за умовчанням"), imU("З повагою///Оксана"));
        settings.setValue(imU("E-mail: відправник - ім’я"), imU("Оксана"));
        settings.setValue(imU("E-mail: відправник - e-mail"), imU("oksana@alfa.ua"));
        // A second user beside the default owner 7, so that a test can add an invoice that belongs
        // to somebody else.
        insert(imU("USERS"), {imU("U_KEY_ID"), imU("U_SNAME")}, {8, imU("Богдан")});
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp, and before the base fixture takes its own state
        // down.
        mailProgram.reset();
        folder.reset();
        exchange::UnregisterMail();
        InvoiceTest::TearDown();
    }
    // Writes an invoice row straight into the table, without the form: there are no goods lines
    // and the total is stored exactly as given. The date is fixed at 01.03.2025, which the
    // question text in the last test relies on. The owner is user 7 unless another is passed.
    // Returns the new key.
    int addInvoice(const QString& number, int firm, double total, int user = 7)
    {
        // One counter serves invoices, files, texts and contacts, so a key is not repeated between
        // the rows these helpers add.
        const int key = ++nextKey;
        // Flags are stored as -1 for yes and 0 for no: the invoice is active, and neither deleted,
        // a template nor an offer.
        insert(imU("SCHET"),
               {imU("S_KEY_ID"), imU("S_NUMBER"), imU("S_DDATE"), imU("S_TOTAL"), imU("S_F_ID"), imU("S_MF_ID"), imU("S_MF_ACC_ID"),
                imU("S_ACTIVE"), imU("S_IS_DELETED"), imU("S_IS_TEMPLATE"), imU("S_IS_OFFER"), imU("S_MASTER_USER")},
               {key, number, QDateTime(QDate(2025, 3, 1), QTime(0, 0)), total, firm, 101, account, -1, 0, 0, 0, user});
        return key;
    }
    // Opens the list with the fixture's settings as they stand at this moment. Parameter names and
    // values are two parallel lists matched by position, so an entry added to one needs its
    // partner in the other. The caller owns the window.
    std::unique_ptr<TListSchetForm> openList()
    {
        auto list = std::make_unique<TListSchetForm>();
        list->OpenList(imU("Рахунки: 1"), imU("Рахунки"),
                       {imU("M_PERIOD_ID"), imU("S_DDATE"), imU("TP_PERIOD_ID"), imU("TP_CATEGORY")},
                       {imU("1"), imU("01.01.2000"), imU("1"), imU("SchetType")}, {}, {}, settings);
        return list;
    }
    // Stores a file for the record that table and master name together: "SCHET" with an invoice
    // key, or "EMAIL_TPL" with a text key. The bytes need their own blob binding, so this writes
    // its own statement instead of using insert().
    int addFile(const QString& table, int master, const QString& name, const QByteArray& bytes)
    {
        const int key = ++nextKey;
        td1->RunWrite([&] {
            auto q = td1->NewWriteQuery();
            q->setSql(imU("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE) VALUES "
                        "(:K, :T, :M, :N, :F)"));
            q->setParam(imU("K"), key);
            q->setParam(imU("T"), table);
            q->setParam(imU("M"), master);
            q->setParam(imU("N"), name);
            q->setParamBlob(imU("F"), bytes);
            q->exec();
        });
        return key;
    }
    // Adds an e-mail text for invoices in period 1. Pass -1 as isTemplate for a template of a
    // single letter and 0 for a mailing that invoices can join; the tests use the two with
    // different list actions.
    int addText(const QString& name, int isTemplate, const QString& subject, const QString& text, int attach = 0)
    {
        const int key = ++nextKey;
        insert(imU("EMAIL_TPL"),
               {imU("ET_KEY_ID"), imU("ET_SNAME"), imU("ET_IS_TEMPLATE"), imU("ET_PERIOD_ID"), imU("ET_TYPE"), imU("ET_SUBJECT"),
                imU("ET_TEXT"), imU("ET_ATTACHFILE"), imU("ET_IS_DELETED")},
               {key, name, isTemplate, 1, imU("SCHET"), subject, text, attach, 0});
        return key;
    }
    // Adds a main contact of the firm. The email value may hold several addresses separated by ";
    // ", which the letter spreads over its recipient, copy and blind copy fields.
    void addContact(int firm, const QString& name, const QString& email)
    {
        insert(imU("FIRM_CONTACT"), {imU("FC_KEY_ID"), imU("FC_F_ID"), imU("FC_CONTACT"), imU("FC_EMAIL"), imU("FC_MAIN_CONTACT")},
               {++nextKey, firm, name, email, -1});
    }
    // The list of e-mail texts in choose mode picks key.
    void pickText(int key)
    {
        // The runner takes the place of the modal loop and is called while the list's action is
        // executing, so pickText has to come before the action. The key is captured by value
        // because the runner is called after pickText has returned.
        core::setModalRunner([key](QDialog& dialog) {
            auto* list = dynamic_cast<framework::ChoosableListWindow*>(&dialog);
            // An unforeseen window fails the test and is rejected, so the action can finish
            // instead of waiting for a user. ADD_FAILURE is used because a fatal ASSERT returns
            // without a value and cannot stand in a lambda that returns int.
            if (!list) {
                ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            EXPECT_TRUE(list->LocateRecord(imU("ET_KEY_ID"), key));
            // Choosing goes through the window's own action, which sets the dialog result handed
            // back below.
            TD1::ExecuteAction(testsupport::findAction(&dialog, imU("SelectSendEmailAction")));
            return dialog.result();
        });
    }
    // Recomputes the action states before reading one, otherwise the answer could date from before
    // the last selection or registration change. A missing action records a failure as well as
    // returning false, so a check that expects "disabled" cannot pass because of a misspelt name.
    static bool enabled(TListSchetForm& list, const char* name)
    {
        list.UpdateActions();
        QAction* a = list.FindAction(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a && a->isEnabled();
    }
    QVariant column(int key, const char* name) { return invoiceValue(key, imU(name)); }

    // Sets the folder from which attachments are handed to the mail program; expected attachment
    // paths start with its programTemp().
    std::unique_ptr<testsupport::ExportFolderScope> folder;
    // Records the arguments of each call to the mail program. Tests replace it to simulate a
    // failing program or to start with an empty record.
    std::unique_ptr<testsupport::RecordingMailProgram> mailProgram;
};

// The invoice is saved through its form so that number and total come from the program. The
// expected text is then built from the stored values instead of fixed figures.
TEST_F(InvoiceMail, AnInvoicesTextIsFilledFromTheInvoiceWithItsSumInItsFormat)
{
    const int goods = addGoods(imU("Стіл"), 100);
    auto form = newInvoice(firmA);
    addLine(*form, goods, 3, 500);
    form->show();
    ASSERT_TRUE(form->SaveDocument());
    const int key = form->WrittenKey();
    form.reset();
    const double total = column(key, "S_TOTAL").toDouble();
    // A zero total would let the comparison below pass without showing that a real sum was filled
    // in.
    ASSERT_GT(total, 0);
    const QString number = column(key, "S_NUMBER").toString();
    auto q = td1->NewQuery();
    QStringList out;
    // The variables of the firm are resolved from the firm key passed beside the invoice key.
    // Reading the result with value(0) gives an empty string if nothing was produced, which fails
    // the comparison instead of indexing out of range.
    TD2::FillDocTemplateTexts({imU("Рахунок №_СчетНомер_ для _ФирмаКороткоеНазвание_ на суму _СчетСумма_ грн.")}, out,
                              imU("SCHET"), key, firmA, *q);
    // The sum is expected with two decimals and a comma, so a total of 1500 reads "1500,00".
    EXPECT_EQ(out.value(0), imU("Рахунок №") + number + imU(" для Покупець на суму ") +
                                QString::number(total, 'f', 2).replace(u'.', u',') + imU(" грн."));
}

TEST_F(InvoiceMail, SentByEmailFromTheListToFourAddressesWithEveryFileAndThePrintedCopy)
{
    // Four addresses in one contact cover each recipient role: the first becomes the addressee,
    // the second the copy, the third and fourth blind copies.
    addContact(firmA, imU("Іван"), imU("a@pokupets.ua; b@pokupets.ua; c@pokupets.ua; d@pokupets.ua"));
    const int invoice = addInvoice(imU("Р-17"), firmA, 1500);
    const int tpl = addText(imU("Рахунок"), -1, imU("Рахунок №_СчетНомер_"), imU("До сплати _СчетСумма_ грн."));
    // One file belongs to the text and one to the invoice; together with the printed copy made
    // below the letter should carry three.
    addFile(imU("EMAIL_TPL"), tpl, imU("реквізити.txt"), "REKV");
    addFile(imU("SCHET"), invoice, imU("скан.pdf"), "SCAN");
    // The printed copy, kept with the invoice by the template engine.
    testsupport::TempDir sources;
    // The template starts as HTML and is converted to a real Word document, so the print runs on
    // the format users have while the variables stay readable here.
    const QString html = testsupport::WriteTextFile(sources.filePath(imU("invoice.html")),
                                                    imU("<html><body><p>Рахунок № _СчетНомер_ на _СчетСумма_</p></body></html>"));
    const QString doc = testsupport::ConvertWithOffice({html}, imU("doc:MS Word 97"), sources.path()).value(0);
    // A failed conversion yields an empty path, for which exists() is false, so the test stops
    // here and not inside the printing.
    ASSERT_TRUE(QFileInfo::exists(doc));
    settings.setValue(imU("Програми: Microsoft Word - версія"), imU("Writer Open Office"));
    // The print reads the invoice from this shared query, so it must stay open until
    // PrintDocumentByTemplate returns and is reset only afterwards.
    td1->OpenQuerySql(td1->RQ1(), sales::invoice::PrintSql(), true, {}, {}, 0, QString(), {QString::number(invoice)},
                      {imU("S_KEY_ID")});
    reports::PrintDocumentByTemplate(reports::tfSaveAndStore, td1->RQ1(), doc, imU("Рах_Р-17"), QString(), nullptr,
                                     imU("SCHET"), imU("S_KEY_ID"), &settings);
    td1->ResetQuery(td1->RQ1());
    // The scan and the printed copy. Without this check a print that was not stored would show up
    // only as a missing attachment in the letter.
    ASSERT_EQ(count(imU("TBL_FILES"), QStringLiteral("TF_MASTER_TABLE='SCHET' AND TF_MASTER_ID=%1").arg(invoice)), 2);

    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(imU("S_KEY_ID"), invoice));
    ASSERT_TRUE(enabled(*list, "MessageSchetAction"));
    pickText(tpl);
    TD1::ExecuteAction(list->FindAction(imU("MessageSchetAction")));

    const QString dir = folder->programTemp();
    const QList<QStringList> calls = mailProgram->calls();
    ASSERT_EQ(calls.size(), 1);
    // The whole argument list is compared, so order counts: copies, subject, body, attachments and
    // the addressee last. The file of the text comes before those of the invoice, and the printed
    // copy before the scan although it was stored later. The total 1500 appears as "1500,00" and
    // the signature follows an empty line.
    EXPECT_EQ(calls[0], (QStringList{imU("--cc"), imU("Покупець <b@pokupets.ua>"), imU("--bcc"), imU("Покупець <c@pokupets.ua>"),
                                     imU("--bcc"), imU("Покупець <d@pokupets.ua>"), imU("--subject"), imU("Рахунок №Р-17"),
                                     imU("--body"), imU("До сплати 1500,00 грн.\r\n\r\nЗ повагою\r\nОксана"), imU("--attach"),
                                     dir + imU("реквізити.txt"), imU("--attach"), dir + imU("Рах_Р-17.doc"), imU("--attach"),
                                     dir + imU("скан.pdf"), imU("Покупець <a@pokupets.ua>")}));
    // The printed copy went as it is kept.
    EXPECT_TRUE(testsupport::DocText(dir + imU("Рах_Р-17.doc")).contains(imU("Рахунок № Р-17 на 1500,00")));
}

// Searching for 100 to 500 among the user's own invoices: 50 and 600 fall outside the range, 250
// is inside it but belongs to user 8, so 150 and 400 remain.
TEST_F(InvoiceMail, TheAdvancedSearchOfTheListFindsTheAmountRangeOfTheUsersOwnInvoices)
{
    addInvoice(imU("50"), firmA, 50);
    const int mine = addInvoice(imU("150"), firmA, 150);
    addInvoice(imU("250-чужий"), firmB, 250, 8);
    const int mineToo = addInvoice(imU("400"), firmB, 400);
    addInvoice(imU("600"), firmA, 600);
    auto list = openList();
    ASSERT_TRUE(enabled(*list, "FindSchetAction"));
    QStringList found;
    // found is captured by reference, which holds because the runner is called by the action
    // further down, while the variable is still alive.
    core::setModalRunner([&found, mineToo](QDialog& dialog) {
        auto* form = qobject_cast<TSearchAdvancedForm*>(&dialog);
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        EXPECT_EQ(form->windowTitle(), imU("Розширений пошук (Рахунки)"));
        form->ShowParams(true);
        form->findChild<QCheckBox*>(imU("SumCheck"))->setChecked(true);
        testsupport::retypeText(form->findChild<QLineEdit*>(imU("SumFromEdit")), imU("100"));
        testsupport::retypeText(form->findChild<QLineEdit*>(imU("SumToEdit")), imU("500"));
        form->findChild<QCheckBox*>(imU("OwnDocsCheck"))->setChecked(true);
        // The search text is emptied so that only the amount and the owner decide the hits.
        form->findChild<QComboBox*>(imU("SearchCB"))->setEditText(QString());
        EXPECT_TRUE(form->Search());
        db::Query* r = form->ResultQuery();
        // fetchedCount() counts the rows already read, so the rest must be fetched before the
        // loop.
        r->fetchAll();
        for (int i = 0; i < r->fetchedCount(); ++i) found << r->fieldAt(i, r->fieldIndex(imU("S_NUMBER"))).asString();
        // Choosing the second hit moves the list onto it.
        EXPECT_TRUE(form->ResultPanel()->LocateRecord(imU("S_KEY_ID"), mineToo));
        TD1::ExecuteAction(testsupport::findAction(form, imU("OpenAction")));
        return form->result();
    });
    TD1::ExecuteAction(list->FindAction(imU("FindSchetAction")));
    // The order of the hits is not under test, so they are sorted before comparing.
    found.sort();
    EXPECT_EQ(found, (QStringList{imU("150"), imU("400")}));
    // The list had not been positioned on this invoice by the test, so the current key shows that
    // the choice in the search window reached it.
    EXPECT_EQ(list->CurrentKey(), mineToo);
    Q_UNUSED(mine);
}

TEST_F(InvoiceMail, TheGroupChangeOfTheStateTouchesTheThreeChosenInvoicesOnly)
{
    QList<int> keys;
    for (int i = 1; i <= 5; ++i) keys << addInvoice(QString::number(i), firmA, 100 * i);
    // Clears the state of all invoices, so that an untouched one can be told by NULL whatever the
    // insert left in the column.
    exec(imU("UPDATE SCHET SET S_STATE=NULL"));
    // Takes the state with the highest key in period 1. When there is none the value converts to
    // 0, which the assertion below catches before 0 is used as a state.
    const int state = td1->SelectValue(imU("SELECT FIRST 1 TP_KEY_ID AS K FROM TYPES WHERE TP_CATEGORY='SchetState' AND "
                                         "TP_PERIOD_ID=1 ORDER BY TP_KEY_ID DESC"),
                                       {}, {}, imU("K"), QMetaType::Int)
                          .toInt();
    ASSERT_NE(state, 0);
    auto list = openList();
    // Selects the first, third and fifth invoice, leaving an unselected one between each pair.
    list->Panel()->SelectByKeys(imU("S_KEY_ID"), QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[2]).arg(keys[4]));
    ASSERT_EQ(list->SelectedCount(), 3);
    ASSERT_TRUE(enabled(*list, "GStateSchetAction"));
    core::setModalRunner([state](QDialog& dialog) {
        auto* form = qobject_cast<TParamsChangeForm*>(&dialog);
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        // The new state is put into the window's parameter row as field F1 and saved by calling
        // the button's handler, with no combo box involved.
        form->Row()->setValue(imU("F1"), state);
        form->SaveBtnClick();
        return form->result();
    });
    TD1::ExecuteAction(list->FindAction(imU("GStateSchetAction")));
    // Even indexes 0, 2 and 4 are the selected invoices and must carry the state; 1 and 3 must
    // still be NULL.
    for (int i = 0; i < keys.size(); ++i) {
        if (i % 2 == 0) EXPECT_EQ(column(keys[i], "S_STATE").toInt(), state) << i;
        else EXPECT_TRUE(column(keys[i], "S_STATE").isNull()) << i;
    }
}

// Messages are counted per chosen invoice: firm A has two of them and gets two messages at the
// same address, firm B gets one. The fourth invoice is not chosen and must add nothing.
TEST_F(InvoiceMail, ChosenInvoicesJoinAMailingThatQueuesOneMessagePerRecipient)
{
    addContact(firmA, imU("Іван"), imU("ivan@pokupets.ua"));
    addContact(firmB, imU("Петро"), imU("petro@druhyi.ua"));
    const int a = addInvoice(imU("1"), firmA, 100);
    const int b = addInvoice(imU("2"), firmB, 200);
    const int c = addInvoice(imU("3"), firmA, 300);
    addInvoice(imU("4"), firmB, 400);
    const int mailing = addText(imU("Весна"), 0, imU("Рахунок _СчетНомер_"), imU("Сума _СчетСумма_"));
    auto list = openList();
    list->Panel()->SelectByKeys(imU("S_KEY_ID"), QStringLiteral("%1,%2,%3").arg(a).arg(b).arg(c));
    ASSERT_TRUE(enabled(*list, "GMessageSchetAction"));
    pickText(mailing);
    TD1::ExecuteAction(list->FindAction(imU("GMessageSchetAction")));
    // Joining only fills the mailing's list. The messages themselves appear in ACTION_F when
    // GenerateMailing runs, which returns how many it made.
    EXPECT_EQ(count(imU("EMAIL_LIST"), QStringLiteral("EL_EMAIL_TPL_ID=%1").arg(mailing)), 3);
    EXPECT_EQ(D2->GenerateMailing(mailing, settings), 3);
    EXPECT_EQ(count(imU("ACTION_F"), imU("ACT_TYPE=-502")), 3);
    EXPECT_EQ(count(imU("ACTION_F"), QStringLiteral("ACT_TYPE=-502 AND ACT_F_ID=%1").arg(firmA)), 2);
    // Firm B has a single message, so its subject shows that the variables are filled from the
    // invoice behind each message: number 2 gives "Рахунок 2".
    EXPECT_EQ(value(QStringLiteral("SELECT ACT_ACTION_SUBJECT FROM ACTION_F WHERE ACT_F_ID=%1").arg(firmB)).toString(),
              imU("Рахунок 2"));
}

// The same open list is asked twice, so the registration is the only thing that differs between
// the two checks.
TEST_F(InvoiceMail, TheMailingActionWaitsForTheMailingsList)
{
    addInvoice(imU("1"), firmA, 100);
    auto list = openList();
    EXPECT_TRUE(enabled(*list, "GMessageSchetAction"));
    exchange::UnregisterMail();
    EXPECT_FALSE(enabled(*list, "GMessageSchetAction"));
    // Registered again so that the UnregisterMail in TearDown finds the state SetUp left.
    exchange::RegisterMail();
}

// An invoice list opened before the SMTP server was set: once the period settings save it
// ("Записати" says so), the list's "Відправити по e-mail" offers it where the desktop has
// no mail program, and the letter goes over it with the invoice's file.
TEST_F(InvoiceMail, AListOpenedBeforeTheSmtpServerWasSetOffersItOnceItIsSaved)
{
    // A local SMTP server that keeps the letters it receives; its port goes into the settings page
    // below.
    testsupport::SmtpSink sink;
    addContact(firmA, imU("Іван"), imU("ivan@pokupets.ua"));
    const int invoice = addInvoice(imU("Р-21"), firmA, 900);
    addFile(imU("SCHET"), invoice, imU("рахунок.pdf"), "%PDF-1.4 invoice");
    // The old recorder is destroyed first. A plain assignment would construct the new one while
    // the old one still existed, and the two would overlap.
    mailProgram.reset();
    mailProgram = std::make_unique<testsupport::RecordingMailProgram>(3, "xdg-email: no method available");
    // The starting point of the test: the list is opened with settings that name no SMTP server.
    ASSERT_TRUE(settings.value(imU("E-mail: SMTP сервер")).isEmpty());
    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(imU("S_KEY_ID"), invoice));

    // The e-mail page of the period settings, filled and saved while the list stays open.
    core::SettingsList stored;
    // The options window works on its own settings object, not on the one given to the list.
    // Nothing in the test passes the saved values on, so the list has to pick them up itself.
    td1->LoadSettings(1, 101, stored, 7);
    TOptionsForm options;
    options.OpenOptions(imU("Настройки (період): 1"), imU("Настройки (період)"), stored);
    // The braces form one initializer list, so every pair must have the same type: a C string and
    // a QString. That is why the port is passed as text.
    for (const auto& [name, text] : {std::pair{"FromNameEmailEdit", imU("Оксана")},
                                     std::pair{"FromEmailEmailEdit", imU("oksana@alfa.ua")},
                                     std::pair{"SMTPEmailEdit", imU("127.0.0.1")},
                                     std::pair{"PortEmailEdit", sink.port()}}) {
        auto* edit = options.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }
    // Earlier messages are dropped so that the comparison below sees only what saving reports.
    messages->clear();
    options.findChild<QAbstractButton*>(imU("Button3"))->click();
    EXPECT_EQ(messages->texts(), QStringList{imU("Настройки «E-mail» записано.")});

    // Yes to every question: a letter without a template, with the linked documents, over SMTP.
    messages->clear();
    messages->answer(core::mrYes);
    ASSERT_TRUE(enabled(*list, "MessageSchetAction"));
    TD1::ExecuteAction(list->FindAction(imU("MessageSchetAction")));
    QElapsedTimer waited;
    waited.start();
    // The letter is sent while the event loop runs, so events must be processed here for it to
    // advance. The limit of 60 seconds turns a stuck delivery into a failed count below instead of
    // an endless wait.
    while (d2->MailBusy() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    const QString asked = messages->texts().join(u'\n');
    // Fatal, because the checks below read letter 1 and the sink numbers its letters from 1. The
    // messages shown so far are printed to explain a failure.
    ASSERT_EQ(sink.count(), 1) << asked.toStdString();
    EXPECT_TRUE(asked.contains(imU("Відправити лист через SMTP-сервер «127.0.0.1» з настройок періоду?"))) << asked.toStdString();
    sink.keep(1, imU("mail/invoice-smtp-after-settings-saved"));
    EXPECT_EQ(sink.recipients(1), QStringList{imU("ivan@pokupets.ua")});
    EXPECT_EQ(sink.sender(1), imU("oksana@alfa.ua"));
    QStringList files;
    // Only parts with a file name are attachments; the text parts of the letter have none and are
    // skipped.
    for (const auto part : sink.parsed(1).value(imU("parts")).toArray())
        if (!part.toObject().value(imU("filename")).toString().isEmpty()) files << part.toObject().value(imU("filename")).toString();
    EXPECT_EQ(files, QStringList{imU("рахунок.pdf")});
}

// With "Розсилка через SMTP" chosen on the period's e-mail page, "Відправити по e-mail"
// (Ctrl+M) sends the letter over the SMTP server at once: the desktop's mail program is
// not tried, and nothing about it is said.
TEST_F(InvoiceMail, WithSmtpChosenTheLetterGoesOverSmtpWithoutTryingTheMailProgram)
{
    testsupport::SmtpSink sink;
    addContact(firmA, imU("Іван"), imU("ivan@pokupets.ua"));
    const int invoice = addInvoice(imU("Р-23"), firmA, 1500);
    addFile(imU("SCHET"), invoice, imU("рахунок Р-23.pdf"), "%PDF-1.4 invoice");
    const int tpl = addText(imU("Рахунок"), -1, imU("Рахунок №_СчетНомер_"), imU("До сплати _СчетСумма_ грн."));
    // A mail program that would fail as the desktop's does when it has none.
    mailProgram.reset();
    mailProgram = std::make_unique<testsupport::RecordingMailProgram>(
        3, "xdg-email: no method available for opening 'mailto:ivan@pokupets.ua'");
    // Opened before the sending method is saved, so this list too has to notice the change made in
    // the options window.
    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(imU("S_KEY_ID"), invoice));

    core::SettingsList stored;
    td1->LoadSettings(1, 101, stored, 7);
    TOptionsForm options;
    options.OpenOptions(imU("Настройки (період): 1"), imU("Настройки (період)"), stored);
    for (const auto& [name, text] : {std::pair{"FromNameEmailEdit", imU("Оксана")},
                                     std::pair{"FromEmailEmailEdit", imU("oksana@alfa.ua")},
                                     std::pair{"SMTPEmailEdit", imU("127.0.0.1")},
                                     std::pair{"PortEmailEdit", sink.port()}}) {
        auto* edit = options.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }
    auto* smtp = options.findChild<QAbstractButton*>(imU("EmailMethodGB0"));
    ASSERT_NE(smtp, nullptr);
    // The button is found by an object name with an index, so its caption is checked to be sure
    // the SMTP choice is the one being set.
    EXPECT_EQ(smtp->text(), imU("Розсилка через SMTP"));
    // Has to come before the click on Button3, which saves the page as it stands.
    smtp->setChecked(true);
    options.findChild<QAbstractButton*>(imU("Button3"))->click();

    QAction* send = list->FindAction(imU("MessageSchetAction"));
    ASSERT_NE(send, nullptr);
    // The shortcut is checked on the same action object that is executed below; no key press is
    // simulated.
    EXPECT_EQ(send->shortcut(), QKeySequence(imU("Ctrl+M")));
    pickText(tpl);
    messages->clear();
    messages->answer(core::mrYes);
    TD1::ExecuteAction(send);
    QElapsedTimer waited;
    waited.start();
    while (d2->MailBusy() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    const QString asked = messages->texts().join(u'\n');
    // An empty record shows that the mail program was not started at all, which is stronger than
    // not seeing its error message.
    EXPECT_TRUE(mailProgram->calls().isEmpty()) << mailProgram->args().join(u'|').toStdString();
    EXPECT_FALSE(asked.contains(imU("Помилка при формуванні листа!"))) << asked.toStdString();
    EXPECT_FALSE(asked.contains(imU("xdg-email"))) << asked.toStdString();
    ASSERT_EQ(sink.count(), 1) << asked.toStdString();
    EXPECT_EQ(messages->texts().last(), imU("Лист «Рахунок №Р-23» для ivan@pokupets.ua відправлено."));
    sink.keep(1, imU("mail/invoice-smtp-chosen"));
    EXPECT_EQ(sink.recipients(1), QStringList{imU("ivan@pokupets.ua")});
    EXPECT_EQ(sink.sender(1), imU("oksana@alfa.ua"));
    const QJsonObject letter = sink.parsed(1);
    // Header values are parsed as arrays, so the subject is the first element.
    EXPECT_EQ(letter.value(imU("headers")).toObject().value(imU("Subject")).toArray().at(0).toString(), imU("Рахунок №Р-23"));
    QStringList files;
    for (const auto part : letter.value(imU("parts")).toArray())
        if (!part.toObject().value(imU("filename")).toString().isEmpty()) files << part.toObject().value(imU("filename")).toString();
    EXPECT_EQ(files, QStringList{imU("рахунок Р-23.pdf")});
    // The letter is kept among the sent messages.
    EXPECT_EQ(count(imU("ACTION_F"), imU("ACT_TYPE=-503 AND ACT_ACTION_F_ADDR='ivan@pokupets.ua'")), 1);
}

// An invoice without a stored file: before the letter goes the user is told that no file of
// the invoice goes with it, and may stop it; with a file nothing is asked.
TEST_F(InvoiceMail, AnInvoiceWithoutAStoredFileIsToldAboutBeforeTheLetterGoes)
{
    addContact(firmA, imU("Іван"), imU("ivan@pokupets.ua"));
    const int invoice = addInvoice(imU("Р-22"), firmA, 700);
    // This text has no files of its own, so an attachment in the letter can come only from the
    // invoice.
    const int tpl = addText(imU("Рахунок"), -1, imU("Рахунок №_СчетНомер_"), imU("До сплати _СчетСумма_ грн."));
    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(imU("S_KEY_ID"), invoice));
    // The number and the date in the question come from the invoice row; 01.03.2025 is the date
    // addInvoice writes.
    const QString told = imU("До листа не додано жодного файлу документа: у «Рахунки: № Р-22 від 01.03.2025» немає "
                             "збережених файлів.\r\nВідправити лист без документа?");
    // One run of the action: whether a file is stored first, the answer given to questions, the
    // exact messages expected and whether the mail program should be called.
    const struct Case {
        const char* title;
        bool withFile;
        int answer;
        QStringList asked;
        bool handedOver;
    } cases[] = {
        {"stopped", false, core::mrNo, {told}, false},
        {"sent without it", false, core::mrYes, {told}, true},
        {"with its file", true, core::mrYes, {}, true},
    };
    // The cases share one invoice and one open list. A file added by a case stays for the
    // following ones, so the case with a file must remain last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.withFile) addFile(imU("SCHET"), invoice, imU("рахунок.pdf"), "PDF");
        // A new recorder for each case, so the number of calls covers that case alone.
        mailProgram.reset();
        mailProgram = std::make_unique<testsupport::RecordingMailProgram>();
        pickText(tpl);
        messages->clear();
        // In the last case the answer goes unused, since the expected list of questions is empty.
        messages->answer(c.answer);
        TD1::ExecuteAction(list->FindAction(imU("MessageSchetAction")));
        EXPECT_EQ(messages->texts(), c.asked);
        const QList<QStringList> calls = mailProgram->calls();
        // Fatal so that calls[0] is read only when a call was recorded.
        ASSERT_EQ(calls.size(), c.handedOver ? 1 : 0);
        if (c.handedOver) {
            EXPECT_EQ(calls[0].contains(imU("--attach")), c.withFile) << calls[0].join(u' ').toStdString();
        }
    }
}

} // namespace
