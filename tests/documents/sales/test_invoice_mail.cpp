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
#include "support/UiDriver.h"
#include "support/XlsxReadBack.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sales::TListSchetForm;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

class InvoiceMail : public testsupport::InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        exchange::RegisterMail();
        folder = std::make_unique<testsupport::ExportFolderScope>();
        mailProgram = std::make_unique<testsupport::RecordingMailProgram>();
        settings.setValue(u("e-mail: підпис email за умовчанням"), u("З повагою///Оксана"));
        settings.setValue(u("E-mail: відправник - ім’я"), u("Оксана"));
        settings.setValue(u("E-mail: відправник - e-mail"), u("oksana@alfa.ua"));
        insert(u("USERS"), {u("U_KEY_ID"), u("U_SNAME")}, {8, u("Богдан")});
    }
    void TearDown() override
    {
        mailProgram.reset();
        folder.reset();
        exchange::UnregisterMail();
        InvoiceTest::TearDown();
    }
    int addInvoice(const QString& number, int firm, double total, int user = 7)
    {
        const int key = ++nextKey;
        insert(u("SCHET"),
               {u("S_KEY_ID"), u("S_NUMBER"), u("S_DDATE"), u("S_TOTAL"), u("S_F_ID"), u("S_MF_ID"), u("S_MF_ACC_ID"),
                u("S_ACTIVE"), u("S_IS_DELETED"), u("S_IS_TEMPLATE"), u("S_IS_OFFER"), u("S_MASTER_USER")},
               {key, number, QDateTime(QDate(2025, 3, 1), QTime(0, 0)), total, firm, 101, account, -1, 0, 0, 0, user});
        return key;
    }
    std::unique_ptr<TListSchetForm> openList()
    {
        auto list = std::make_unique<TListSchetForm>();
        list->OpenList(u("Рахунки: 1"), u("Рахунки"),
                       {u("M_PERIOD_ID"), u("S_DDATE"), u("TP_PERIOD_ID"), u("TP_CATEGORY")},
                       {u("1"), u("01.01.2000"), u("1"), u("SchetType")}, {}, {}, settings);
        return list;
    }
    int addFile(const QString& table, int master, const QString& name, const QByteArray& bytes)
    {
        const int key = ++nextKey;
        td1->RunWrite([&] {
            auto q = td1->NewWriteQuery();
            q->setSql(u("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE) VALUES "
                        "(:K, :T, :M, :N, :F)"));
            q->setParam(u("K"), key);
            q->setParam(u("T"), table);
            q->setParam(u("M"), master);
            q->setParam(u("N"), name);
            q->setParamBlob(u("F"), bytes);
            q->exec();
        });
        return key;
    }
    int addText(const QString& name, int isTemplate, const QString& subject, const QString& text, int attach = 0)
    {
        const int key = ++nextKey;
        insert(u("EMAIL_TPL"),
               {u("ET_KEY_ID"), u("ET_SNAME"), u("ET_IS_TEMPLATE"), u("ET_PERIOD_ID"), u("ET_TYPE"), u("ET_SUBJECT"),
                u("ET_TEXT"), u("ET_ATTACHFILE"), u("ET_IS_DELETED")},
               {key, name, isTemplate, 1, u("SCHET"), subject, text, attach, 0});
        return key;
    }
    void addContact(int firm, const QString& name, const QString& email)
    {
        insert(u("FIRM_CONTACT"), {u("FC_KEY_ID"), u("FC_F_ID"), u("FC_CONTACT"), u("FC_EMAIL"), u("FC_MAIN_CONTACT")},
               {++nextKey, firm, name, email, -1});
    }
    // The list of e-mail texts in choose mode picks key.
    void pickText(int key)
    {
        core::setModalRunner([key](QDialog& dialog) {
            auto* list = dynamic_cast<framework::ChoosableListWindow*>(&dialog);
            if (!list) {
                ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            EXPECT_TRUE(list->LocateRecord(u("ET_KEY_ID"), key));
            TD1::ExecuteAction(testsupport::findAction(&dialog, u("SelectSendEmailAction")));
            return dialog.result();
        });
    }
    static bool enabled(TListSchetForm& list, const char* name)
    {
        list.UpdateActions();
        QAction* a = list.FindAction(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a && a->isEnabled();
    }
    QVariant column(int key, const char* name) { return invoiceValue(key, u(name)); }

    std::unique_ptr<testsupport::ExportFolderScope> folder;
    std::unique_ptr<testsupport::RecordingMailProgram> mailProgram;
};

TEST_F(InvoiceMail, AnInvoicesTextIsFilledFromTheInvoiceWithItsSumInItsFormat)
{
    const int goods = addGoods(u("Стіл"), 100);
    auto form = newInvoice(firmA);
    addLine(*form, goods, 3, 500);
    form->show();
    ASSERT_TRUE(form->SaveDocument());
    const int key = form->WrittenKey();
    form.reset();
    const double total = column(key, "S_TOTAL").toDouble();
    ASSERT_GT(total, 0);
    const QString number = column(key, "S_NUMBER").toString();
    auto q = td1->NewQuery();
    QStringList out;
    TD2::FillDocTemplateTexts({u("Рахунок №_СчетНомер_ для _ФирмаКороткоеНазвание_ на суму _СчетСумма_ грн.")}, out,
                              u("SCHET"), key, firmA, *q);
    EXPECT_EQ(out.value(0), u("Рахунок №") + number + u(" для Покупець на суму ") +
                                QString::number(total, 'f', 2).replace(u'.', u',') + u(" грн."));
}

TEST_F(InvoiceMail, SentByEmailFromTheListToFourAddressesWithEveryFileAndThePrintedCopy)
{
    addContact(firmA, u("Іван"), u("a@pokupets.ua; b@pokupets.ua; c@pokupets.ua; d@pokupets.ua"));
    const int invoice = addInvoice(u("Р-17"), firmA, 1500);
    const int tpl = addText(u("Рахунок"), -1, u("Рахунок №_СчетНомер_"), u("До сплати _СчетСумма_ грн."));
    addFile(u("EMAIL_TPL"), tpl, u("реквізити.txt"), "REKV");
    addFile(u("SCHET"), invoice, u("скан.pdf"), "SCAN");
    // The printed copy, kept with the invoice by the template engine.
    QTemporaryDir sources;
    const QString html = testsupport::WriteTextFile(sources.filePath(u("invoice.html")),
                                                    u("<html><body><p>Рахунок № _СчетНомер_ на _СчетСумма_</p></body></html>"));
    const QString doc = testsupport::ConvertWithOffice({html}, u("doc:MS Word 97"), sources.path()).value(0);
    ASSERT_TRUE(QFileInfo::exists(doc));
    settings.setValue(u("Програми: Microsoft Word - версія"), u("Writer Open Office"));
    td1->OpenQuerySql(td1->RQ1(), sales::invoice::PrintSql(), true, {}, {}, 0, QString(), {QString::number(invoice)},
                      {u("S_KEY_ID")});
    reports::PrintDocumentByTemplate(reports::tfSaveAndStore, td1->RQ1(), doc, u("Рах_Р-17"), QString(), nullptr,
                                     u("SCHET"), u("S_KEY_ID"), &settings);
    td1->ResetQuery(td1->RQ1());
    ASSERT_EQ(count(u("TBL_FILES"), QStringLiteral("TF_MASTER_TABLE='SCHET' AND TF_MASTER_ID=%1").arg(invoice)), 2);

    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(u("S_KEY_ID"), invoice));
    ASSERT_TRUE(enabled(*list, "MessageSchetAction"));
    pickText(tpl);
    TD1::ExecuteAction(list->FindAction(u("MessageSchetAction")));

    const QString dir = folder->programTemp();
    const QList<QStringList> calls = mailProgram->calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{u("--cc"), u("Покупець <b@pokupets.ua>"), u("--bcc"), u("Покупець <c@pokupets.ua>"),
                                     u("--bcc"), u("Покупець <d@pokupets.ua>"), u("--subject"), u("Рахунок №Р-17"),
                                     u("--body"), u("До сплати 1500,00 грн.\r\n\r\nЗ повагою\r\nОксана"), u("--attach"),
                                     dir + u("реквізити.txt"), u("--attach"), dir + u("Рах_Р-17.doc"), u("--attach"),
                                     dir + u("скан.pdf"), u("Покупець <a@pokupets.ua>")}));
    // The printed copy went as it is kept.
    EXPECT_TRUE(testsupport::DocText(dir + u("Рах_Р-17.doc")).contains(u("Рахунок № Р-17 на 1500,00")));
}

TEST_F(InvoiceMail, TheAdvancedSearchOfTheListFindsTheAmountRangeOfTheUsersOwnInvoices)
{
    addInvoice(u("50"), firmA, 50);
    const int mine = addInvoice(u("150"), firmA, 150);
    addInvoice(u("250-чужий"), firmB, 250, 8);
    const int mineToo = addInvoice(u("400"), firmB, 400);
    addInvoice(u("600"), firmA, 600);
    auto list = openList();
    ASSERT_TRUE(enabled(*list, "FindSchetAction"));
    QStringList found;
    core::setModalRunner([&found, mineToo](QDialog& dialog) {
        auto* form = qobject_cast<TSearchAdvancedForm*>(&dialog);
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        EXPECT_EQ(form->windowTitle(), u("Розширений пошук (Рахунки)"));
        form->ShowParams(true);
        form->findChild<QCheckBox*>(u("SumCheck"))->setChecked(true);
        testsupport::retypeText(form->findChild<QLineEdit*>(u("SumFromEdit")), u("100"));
        testsupport::retypeText(form->findChild<QLineEdit*>(u("SumToEdit")), u("500"));
        form->findChild<QCheckBox*>(u("OwnDocsCheck"))->setChecked(true);
        form->findChild<QComboBox*>(u("SearchCB"))->setEditText(QString());
        EXPECT_TRUE(form->Search());
        db::Query* r = form->ResultQuery();
        r->fetchAll();
        for (int i = 0; i < r->fetchedCount(); ++i) found << r->fieldAt(i, r->fieldIndex(u("S_NUMBER"))).asString();
        // Choosing the second hit moves the list onto it.
        EXPECT_TRUE(form->ResultPanel()->LocateRecord(u("S_KEY_ID"), mineToo));
        TD1::ExecuteAction(testsupport::findAction(form, u("OpenAction")));
        return form->result();
    });
    TD1::ExecuteAction(list->FindAction(u("FindSchetAction")));
    found.sort();
    EXPECT_EQ(found, (QStringList{u("150"), u("400")}));
    EXPECT_EQ(list->CurrentKey(), mineToo);
    Q_UNUSED(mine);
}

TEST_F(InvoiceMail, TheGroupChangeOfTheStateTouchesTheThreeChosenInvoicesOnly)
{
    QList<int> keys;
    for (int i = 1; i <= 5; ++i) keys << addInvoice(QString::number(i), firmA, 100 * i);
    exec(u("UPDATE SCHET SET S_STATE=NULL"));
    const int state = td1->SelectValue(u("SELECT FIRST 1 TP_KEY_ID AS K FROM TYPES WHERE TP_CATEGORY='SchetState' AND "
                                         "TP_PERIOD_ID=1 ORDER BY TP_KEY_ID DESC"),
                                       {}, {}, u("K"), QMetaType::Int)
                          .toInt();
    ASSERT_NE(state, 0);
    auto list = openList();
    list->Panel()->SelectByKeys(u("S_KEY_ID"), QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[2]).arg(keys[4]));
    ASSERT_EQ(list->SelectedCount(), 3);
    ASSERT_TRUE(enabled(*list, "GStateSchetAction"));
    core::setModalRunner([state](QDialog& dialog) {
        auto* form = qobject_cast<TParamsChangeForm*>(&dialog);
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        form->Row()->setValue(u("F1"), state);
        form->SaveBtnClick();
        return form->result();
    });
    TD1::ExecuteAction(list->FindAction(u("GStateSchetAction")));
    for (int i = 0; i < keys.size(); ++i) {
        if (i % 2 == 0) EXPECT_EQ(column(keys[i], "S_STATE").toInt(), state) << i;
        else EXPECT_TRUE(column(keys[i], "S_STATE").isNull()) << i;
    }
}

TEST_F(InvoiceMail, ChosenInvoicesJoinAMailingThatQueuesOneMessagePerRecipient)
{
    addContact(firmA, u("Іван"), u("ivan@pokupets.ua"));
    addContact(firmB, u("Петро"), u("petro@druhyi.ua"));
    const int a = addInvoice(u("1"), firmA, 100);
    const int b = addInvoice(u("2"), firmB, 200);
    const int c = addInvoice(u("3"), firmA, 300);
    addInvoice(u("4"), firmB, 400);
    const int mailing = addText(u("Весна"), 0, u("Рахунок _СчетНомер_"), u("Сума _СчетСумма_"));
    auto list = openList();
    list->Panel()->SelectByKeys(u("S_KEY_ID"), QStringLiteral("%1,%2,%3").arg(a).arg(b).arg(c));
    ASSERT_TRUE(enabled(*list, "GMessageSchetAction"));
    pickText(mailing);
    TD1::ExecuteAction(list->FindAction(u("GMessageSchetAction")));
    EXPECT_EQ(count(u("EMAIL_LIST"), QStringLiteral("EL_EMAIL_TPL_ID=%1").arg(mailing)), 3);
    EXPECT_EQ(D2->GenerateMailing(mailing, settings), 3);
    EXPECT_EQ(count(u("ACTION_F"), u("ACT_TYPE=-502")), 3);
    EXPECT_EQ(count(u("ACTION_F"), QStringLiteral("ACT_TYPE=-502 AND ACT_F_ID=%1").arg(firmA)), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT ACT_ACTION_SUBJECT FROM ACTION_F WHERE ACT_F_ID=%1").arg(firmB)).toString(),
              u("Рахунок 2"));
}

TEST_F(InvoiceMail, TheMailingActionWaitsForTheMailingsList)
{
    addInvoice(u("1"), firmA, 100);
    auto list = openList();
    EXPECT_TRUE(enabled(*list, "GMessageSchetAction"));
    exchange::UnregisterMail();
    EXPECT_FALSE(enabled(*list, "GMessageSchetAction"));
    exchange::RegisterMail();
}

} // namespace
