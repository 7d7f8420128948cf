/*
 * Builds the session that the mail tests run in, takes it apart again and stores the rows the
 * tests read. SetUp goes from the base session through the registrations to an in-memory profile,
 * the sender settings and the recording objects, and ends with a modal runner that fails the test
 * on a window nobody expected. A test then swaps that runner through onModal or pickInList for the
 * windows it does expect. The store helpers draw their keys from one shared counter and return
 * them, so a test can link rows or pick one in the list.
 */
#include "MailFixture.h"

#include "core/session/ModalRun.h"
#include "core/settings/DBMemIniFile.h"
#include "exchange/mail/MailRegistration.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/pickers/Pickers.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace testsupport {

void MailSessionTest::SetUp()
{
    FrameworkSessionTest::SetUp();
    framework::RegisterPickers();
    exchange::RegisterMail();
    profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                          {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
    profile.createDataSet();
    // The profile text lives in the Ini memo of a row, so a row has to be posted before the ini
    // store is put over the data set.
    profile.append();
    profile.post();
    td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    exec(QStringLiteral("UPDATE MY_FIRM SET M_LNAME='ТОВ \"Альфа\"', M_CODE='12345678', M_VAT_VAL=20 WHERE M_KEY_ID=101"));
    settings.setValue(QStringLiteral("e-mail: тема email за умовчанням"), QStringLiteral("Документи"));
    settings.setValue(QStringLiteral("e-mail: підпис email за умовчанням"), QStringLiteral("З повагою///Оксана"));
    settings.setValue(QStringLiteral("E-mail: відправник - ім’я"), QStringLiteral("Оксана"));
    settings.setValue(QStringLiteral("E-mail: відправник - e-mail"), QStringLiteral("oksana@alfa.ua"));
    folder = std::make_unique<ExportFolderScope>();
    mailProgram = std::make_unique<RecordingMailProgram>();
    // Returning Rejected lets the code under test go on after the failure is recorded, instead of
    // waiting for a user who is not there.
    core::setModalRunner([](QDialog& dialog) {
        ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
}

void MailSessionTest::TearDown()
{
    core::setMessageAnswerer({});
    mailProgram.reset();
    folder.reset();
    // The ini store was given the address of the profile member, so it is freed here, while that
    // data set still exists.
    td1->FreeProfileIni();
    exchange::UnregisterMail();
    FrameworkSessionTest::TearDown();
}

int MailSessionTest::addFile(const QString& masterTable, int masterKey, const QString& name, const QByteArray& content)
{
    // Raised before use, so the first key of a test is 9001; the counter is shared with contacts
    // and texts.
    const int key = ++nextKey;
    td1->RunWrite([&] {
        auto q = td1->NewWriteQuery();
        q->setSql(QStringLiteral("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE) "
                                 "VALUES (:K, :T, :M, :N, :F)"));
        q->setParam(QStringLiteral("K"), key);
        q->setParam(QStringLiteral("T"), masterTable);
        q->setParam(QStringLiteral("M"), masterKey);
        q->setParam(QStringLiteral("N"), name);
        // A null array is stored as SQL NULL, while an empty one that is not null goes in as a
        // blob of no bytes; QByteArray() and QByteArray("") therefore give different rows.
        if (content.isNull()) q->setParamNull(QStringLiteral("F"));
        else q->setParamBlob(QStringLiteral("F"), content);
        q->exec();
    });
    return key;
}

int MailSessionTest::addContact(int firm, const QString& name, const QString& email, bool main, bool lang2)
{
    const int key = ++nextKey;
    insert(QStringLiteral("FIRM_CONTACT"),
           {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"), QStringLiteral("FC_EMAIL"),
            QStringLiteral("FC_MAIN_CONTACT"), QStringLiteral("FC_LANG2")},
           {key, firm, name, email, main ? -1 : 0, lang2 ? -1 : 0});
    return key;
}

int MailSessionTest::addEmailText(const QString& name, int isTemplate, const QString& type, const QString& subject,
                                  const QString& text, const QString& subject2, const QString& text2, int attachFile)
{
    const int key = ++nextKey;
    insert(QStringLiteral("EMAIL_TPL"),
           {QStringLiteral("ET_KEY_ID"), QStringLiteral("ET_SNAME"), QStringLiteral("ET_IS_TEMPLATE"),
            QStringLiteral("ET_PERIOD_ID"), QStringLiteral("ET_TYPE"), QStringLiteral("ET_SUBJECT"),
            QStringLiteral("ET_TEXT"), QStringLiteral("ET_SUBJECT2"), QStringLiteral("ET_TEXT2"),
            QStringLiteral("ET_ATTACHFILE"), QStringLiteral("ET_IS_DELETED")},
           {key, name, isTemplate, 1, type.isEmpty() ? QVariant() : QVariant(type), subject, text,
            subject2.isEmpty() ? QVariant() : QVariant(subject2), text2.isEmpty() ? QVariant() : QVariant(text2),
            attachFile, 0});
    return key;
}

void MailSessionTest::onModal(std::function<int(QDialog&)> handler) { core::setModalRunner(std::move(handler)); }

void MailSessionTest::pickInList(int key)
{
    onModal([key](QDialog& dialog) {
        auto* list = dynamic_cast<framework::ChoosableListWindow*>(&dialog);
        if (!list) {
            ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        // Zero is looked at after the window's type, so even a cancelled choice fails when some
        // other window opened.
        if (key == 0) return int(QDialog::Rejected);
        EXPECT_TRUE(list->LocateRecord(QStringLiteral("ET_KEY_ID"), key));
        // The list's own select action, as a double click gives it.
        TD1::ExecuteAction(findAction(&dialog, QStringLiteral("SelectSendEmailAction")));
        return dialog.result();
    });
}

} // namespace testsupport
