// Two users on one Firebird server edit the same invoice: the second save asks about the
// change the first made, and "No" writes nothing and keeps the editor open with its edits.
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "directories/Registration.h"
#include "documents/sales/Registration.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/Registration.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDialog>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs two user sessions in one process against a freshly created server database, each with its
// own connection, settings and user. The global D1 says which session is acting, so a test must
// point it at the right one before that user's editor opens or saves. SetUp builds the schema, the
// shared windows and the seed rows, and TearDown undoes them in an order that lets the database be
// dropped. The test opens one invoice in both sessions, saves in the second and then answers the
// first editor's question with No and with Yes.
class InvoiceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString address = qEnvironmentVariable("VEDARII_TEST_SERVER");
        // Skipping leaves SetUp before path is set, and TearDown still runs; it takes the empty
        // path as a sign that there is no database to drop.
        if (address.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
        const QString dir = qEnvironmentVariable("VEDARII_TEST_SERVER_DIR");
        path = dir + QStringLiteral("/invoice-concurrent.fdb");
        // Clears a database file left by an earlier run, which would stand in the way of creating
        // a new one. The removal is local while the server gets the same path, so the folder must
        // mean the same place to both.
        QFile::remove(path);
        remote = address + QLatin1Char(':') + path;
        {
            // This connection lives only long enough to create the database and run the schema
            // script. It is closed before the two user sessions connect.
            db::Database d;
            db::ConnectParams p;
            p.database = remote;
            p.password = QStringLiteral("masterkey");
            d.create(p, 8192, false);
            ASSERT_TRUE(db::ScriptRunner(d).runFile(testsupport::sqlDir() + QStringLiteral("/ved.sql")).isEmpty());
            d.close();
        }
        messages = std::make_unique<testsupport::MessageRecorder>();
        // By default a modal dialog is refused at once, so one that opens unexpectedly cannot hold
        // up the test.
        core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        main = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        framework::RegisterFrameworkWindows();
        directories::RegisterDirectories();
        sales::RegisterSalesDocuments();
        // Each user gets a separate TD1 with its own connection and transactions. With a shared
        // one the second save would not come from another user as far as the server is concerned.
        for (auto* s : {&first, &second}) {
            *s = std::make_unique<TD1>();
            (*s)->SetEmbeddedServer(false);
            db::ConnectParams p;
            p.database = remote;
            p.password = QStringLiteral("masterkey");
            (*s)->OpenConnection(p);
        }
        D1 = first.get();
        // The seed rows are written once, through the first session, and serve both users. Keys
        // 101 and 1 return in the settings below, 501 is the buyer chosen in the test, and 7 and 8
        // are the two users.
        first->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*first);
            for (const char* sql :
                 {"UPDATE MY_FIRM SET M_LNAME='Альфа', M_CODE='1', M_VAT_VAL=20, M_VAT_RATE='+', M_TOVAR_CURRENCY='UAH'",
                  "INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_CURRENCY, MFB_MAIN_BANK) VALUES (1, 101, 'UAH', -1)",
                  "INSERT INTO SHABLON (SH_KEY_ID, SH_MF_ID, SH_PERIOD_ID, SH_KIND, SH_NAME, SH_IS_DEF, SH_IS_DELETED) "
                  "VALUES (1, 101, 1, 'Рахунки', 'Рахунок', 0, 0)",
                  "INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_IS_DELETED) VALUES (501, 'Покупець', 0)",
                  "INSERT INTO USERS (U_KEY_ID, U_SNAME, U_ADMIN) VALUES (7, 'Оксана', -1)",
                  "INSERT INTO USERS (U_KEY_ID, U_SNAME, U_ADMIN) VALUES (8, 'Петро', -1)"})
                first->Database().executeImmediate(first->WriteTransaction(), QString::fromUtf8(sql));
        });
        // Rights are loaded only after the write above, since the user rows do not exist before
        // it.
        first->LoadUserRights(7);
        second->LoadUserRights(8);
        // Both users work in the same period and own firm; their settings differ only in the user
        // key.
        for (auto* s : {&firstSettings, &secondSettings}) {
            s->setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
            s->setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        }
        firstSettings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        secondSettings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("8"));
    }
    void TearDown() override
    {
        core::setModalRunner({});
        // D1 does not own its session, so it is cleared before the sessions it may point to are
        // destroyed.
        D1 = nullptr;
        // Both sessions have to go before the drop below, because Firebird refuses to drop a
        // database that others are still attached to.
        second.reset();
        first.reset();
        d2.reset();
        main.reset();
        messages.reset();
        if (!path.isEmpty()) {
            db::Database d;
            db::ConnectParams p;
            p.database = remote;
            p.password = QStringLiteral("masterkey");
            try {
                d.setParams(p);
                d.open();
                d.dropDatabase();
            } catch (const std::exception&) {
                // A database the test could not drop is removed with the server's folder.
            }
        }
    }
    // The editor of session s on key, opened as that user.
    std::unique_ptr<sales::TSchetForm> open(TD1& s, const core::SettingsList& settings, int key)
    {
        // The switch comes before the form is built, so that the editor works from the start with
        // this user's session. D1 stays on it afterwards, so the last editor opened decides who is
        // acting.
        D1 = &s;
        auto form = std::make_unique<sales::TSchetForm>();
        form->OpenDocument(nullptr, key, settings);
        form->show();
        return form;
    }
    // Reads one column of the invoice as the given session sees it in the database, past any
    // editor's unsaved data. The result is null both for a null field and for a missing row. The
    // column name is joined into the SQL text and so must be a literal of the test, while the key
    // is bound as a parameter.
    QVariant stored(TD1& s, const char* column, int key)
    {
        // Ends the work done so far in the read transaction, so that the query does not lean on
        // what was read before the other user's save.
        s.ReadTransaction().commitRetaining();
        auto q = s.NewQuery();
        q->setSql(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM SCHET WHERE S_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), key);
        q->open();
        return q->isEmpty() ? QVariant() : q->field(0).asVariant();
    }

    // The same file twice: path as the local file system sees it, remote with the server's address
    // in front, for connecting.
    QString path, remote;
    std::unique_ptr<testsupport::MessageRecorder> messages;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
    std::unique_ptr<TD1> first, second;
    core::SettingsList firstSettings, secondSettings;
};

TEST_F(InvoiceServerTest, TheLaterSaveAsksAndNoWritesNothingAndKeepsTheEditorOpen)
{
    int key = 0;
    {
        // The block closes the creating editor before the two competing ones open; only the key of
        // the written invoice is kept.
        D1 = first.get();
        sales::TSchetForm form;
        form.OpenDocument(nullptr, 0, firstSettings);
        ASSERT_TRUE(form.InitNewDocument(true));
        form.show();
        sales::EditRow(*form.Header());
        form.Header()->setValue(QStringLiteral("S_F_ID"), 501);
        data::MemDataSet& goods = *form.Goods();
        goods.append();
        goods.setValue(QStringLiteral("TT_SNAME"), QStringLiteral("Стіл"));
        goods.setValue(QStringLiteral("TT_PRICE0"), 100);
        goods.setValue(QStringLiteral("TT_NUMBER"), 1);
        goods.post();
        form.CalcTotals();   // as the goods panel does after every change of the lines
        form.SaveBtnClick();
        ASSERT_EQ(form.result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
        key = form.WrittenKey();
    }
    // Both users open the invoice; the second saves first.
    auto mine = open(*first, firstSettings, key);
    auto theirs = open(*second, secondSettings, key);
    // Both editors were loaded before either save, so the first one now holds a state that this
    // save makes out of date.
    D1 = second.get();
    sales::EditRow(*theirs->Header());
    theirs->Header()->setValue(QStringLiteral("S_DOGOVOR"), QStringLiteral("Договір Петра"));
    theirs->SaveBtnClick();
    ASSERT_EQ(theirs->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    // Read through the other session, which shows that the save was committed and that the row
    // names its last writer.
    EXPECT_EQ(stored(*first, "S_USERNAME", key).toString(), QStringLiteral("Петро"));

    D1 = first.get();
    sales::EditRow(*mine->Header());
    // The two users change different fields, S_DOGOVOR and S_NOTES, and the question is still
    // expected: the check concerns the whole record and not a clash in one field.
    mine->Header()->setValue(QStringLiteral("S_NOTES"), QStringLiteral("Мої примітки"));
    messages->clear();
    // The answer is set before the save because the question comes up inside SaveBtnClick.
    // Clearing the recorder first leaves only this save's texts to compare.
    messages->answer(core::mrNo);
    mine->SaveBtnClick();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Під час роботи інформація про цей запис була змінена "
                                                            "користувачем: Петро\r\nЗберегти все одно?")});
    // After No the editor is not accepted, stays on screen and keeps the typed note, so the user
    // can go on from where he was.
    EXPECT_NE(mine->result(), QDialog::Accepted);
    EXPECT_TRUE(mine->isVisible());
    EXPECT_EQ(mine->Header()->asString(QStringLiteral("S_NOTES")), QStringLiteral("Мої примітки"));
    // Nothing of the declined save reached the server, and no transaction was left open.
    EXPECT_FALSE(first->WriteTransaction().inTransaction());
    // A null alone could also mean a missing row; the two checks after it find the same row with
    // the second user's values.
    EXPECT_TRUE(stored(*second, "S_NOTES", key).isNull());
    EXPECT_EQ(stored(*second, "S_DOGOVOR", key).toString(), QStringLiteral("Договір Петра"));
    EXPECT_EQ(stored(*second, "S_USERNAME", key).toString(), QStringLiteral("Петро"));

    // Yes writes, the other user's basis included as this editor saw it.
    messages->answer(core::mrYes);
    // The same editor saves again with its edits kept from the declined attempt; nothing is
    // reopened or typed anew.
    mine->SaveBtnClick();
    EXPECT_EQ(mine->result(), QDialog::Accepted);
    EXPECT_EQ(stored(*second, "S_NOTES", key).toString(), QStringLiteral("Мої примітки"));
    // The last writer changes from the second user to the first, which confirms that this save
    // replaced the other one's mark on the record.
    EXPECT_EQ(stored(*second, "S_USERNAME", key).toString(), QStringLiteral("Оксана"));
    mine.reset();
    theirs.reset();
}

} // namespace
