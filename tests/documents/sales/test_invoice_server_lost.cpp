// A client whose server goes away (stopped) or stops answering (frozen) while an invoice is
// saved: the user is told in the program's words which server (its name and port) cannot be
// reached, within the bound for a server that does not answer, then that the connection is
// lost and which unsaved documents are lost with the program's end; no save and no retry
// that cannot succeed is offered, nothing is said twice, and nothing saved before is lost.
#include "InvoiceDatabase.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"
#include "support/EnvScope.h"
#include "support/PrivateServer.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

namespace {

using testsupport::EnvScope;
using testsupport::PrivateServer;

// How the server goes while the user saves, and how the user is told.
struct ServerGoes {
    const char* name;
    bool freeze;          // the server's process frozen (a hung server, a pulled cable), else stopped
    const char* reason;   // after "Сервер бази даних «host», порт port,"
};

constexpr int kBoundSeconds = 3;
// What may pass beyond the bound before the user is told (the machine may be busy).
constexpr qint64 kMarginMs = 20000;

// An invoice saved on a private server, its period's list opened from the menu and standing
// on it, the user's session answering the main window's questions about the connection.
struct InvoiceListOnServer {
    PrivateServer server;
    std::optional<EnvScope> address, folder, bound;
    QString database;
    std::unique_ptr<testsupport::InvoiceProgram> program;
    std::unique_ptr<testsupport::InvoiceUser> user;
    int key = 0;
    sales::TListSchetForm* list = nullptr;

    // False, after a failure of the test, when any step could not be taken.
    bool open(const QString& file)
    {
        if (!server.start()) {
            ADD_FAILURE() << "the private server did not start";
            return false;
        }
        address.emplace("VEDARII_TEST_SERVER", server.host + QLatin1Char('/') + server.port);
        folder.emplace("VEDARII_TEST_SERVER_DIR", server.dataFolder());
        bound.emplace("VEDARII_SERVER_ANSWER_SECONDS", QString::number(kBoundSeconds));
        database = testsupport::ServerDatabase(file);
        testsupport::PrepareInvoiceDatabase(database);
        // The user works in every period and own firm, as the list's dispatcher checks.
        testsupport::PrepareDatabase(database, [](TD1& session) {
            session.Database().executeImmediate(session.WriteTransaction(),
                                                QStringLiteral("UPDATE USERS SET U_PERIOD_ALL=-1, U_MY_FIRM_ALL=-1"));
        });
        program = std::make_unique<testsupport::InvoiceProgram>();
        user = std::make_unique<testsupport::InvoiceUser>(*program, database, testsupport::kFirstUser);
        QString told;
        key = user->saveNewInvoice({testsupport::kTable}, {1}, told);
        if (key <= 0) {
            ADD_FAILURE() << told.toStdString();
            return false;
        }
        TD1& session = user->session();
        VEDMainForm->Session().checkConnection = [&session] { session.CheckConnection(); };
        VEDMainForm->Session().describeError = [&session](const std::exception& e) { return session.ErrorText(e); };
        // The invoice list of the period, opened from the menu, standing on the invoice.
        core::SettingsList settings = user->settings();
        D2->OpenTableList(QStringLiteral("PERIOD>SCHET"), false, &settings);
        for (QMdiSubWindow* sub : VEDMainForm->findChild<QMdiArea*>()->subWindowList())
            if (auto* l = qobject_cast<sales::TListSchetForm*>(sub->widget())) list = l;
        if (!list || !list->LocateRecord(QStringLiteral("S_KEY_ID"), key)) {
            ADD_FAILURE() << "no invoice list on the invoice: " << messages().texts().join(u'\n').toStdString();
            return false;
        }
        messages().clear();
        return true;
    }
    testsupport::MessageRecorder& messages() { return program->messages(); }
};

class InvoiceServerLost : public ::testing::TestWithParam<ServerGoes> {};

TEST_P(InvoiceServerLost, TheClientIsToldWhichServerIsGoneAndWhichDocumentIsLostAndIsOfferedNoSaveNorRetry)
{
    if (qEnvironmentVariable("VEDARII_TEST_SERVER").isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    const ServerGoes& goes = GetParam();
    InvoiceListOnServer on;
    ASSERT_TRUE(on.open(QStringLiteral("lost.fdb")));
    PrivateServer& server = on.server;
    const QString& database = on.database;
    const int key = on.key;
    sales::TListSchetForm* list = on.list;
    testsupport::MessageRecorder& messages = on.messages();
    bool edited = false;
    qint64 waited = -1;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<sales::TSchetForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        form->show();
        QApplication::processEvents();
        sales::EditRow(*form->Header());
        form->Header()->setValue(QStringLiteral("S_NOTES"), QStringLiteral("Доставка в четвер"));
        // The server goes; the user saves with Ctrl+Enter. A frozen server not told about
        // is let go after the margin, so that the test fails instead of waiting for good.
        EXPECT_TRUE(goes.freeze ? server.freeze(std::chrono::milliseconds(kBoundSeconds * 1000 + kMarginMs))
                                : server.stop());
        QElapsedTimer timer;
        timer.start();
        try {
            testsupport::pressKey(form, Qt::Key_Return, Qt::ControlModifier);
        } catch (...) {
            HandleApplicationException(form, std::current_exception());
        }
        waited = timer.elapsed();
        // The program ends: the window system closes its windows.
        form->close();
        edited = true;
        return form->result();
    });
    try {
        list->FindAction(QStringLiteral("EditSchetAction"))->trigger();
    } catch (...) {
        HandleApplicationException(list, std::current_exception());
    }
    core::setModalRunner({});
    ASSERT_TRUE(edited) << messages.texts().join(u'\n').toStdString();
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Виникла помилка у Рахунок: \r\n'Сервер бази даних «%1», порт %2, %3'.")
                               .arg(server.host, server.port, QString::fromUtf8(goes.reason)),
                           QStringLiteral("Втрачене з’єднання з базою даних. Програма буде закрита!\r\nНезаписані зміни "
                                          "втрачено: «Рахунок № 1».")}));
    // Nothing the user repeats can mend a broken connection: no "Повторити" is offered.
    ASSERT_FALSE(messages.messages().isEmpty());
    EXPECT_EQ(messages.messages().first().buttons, core::MsgButtons(core::mbOK));
    EXPECT_LT(waited, kBoundSeconds * 1000 + kMarginMs);
    EXPECT_TRUE(TVedApplication::Terminated());
    // What the windows still do until the program has ended meets the lost connection
    // without another word.
    messages.clear();
    try {
        list->RefreshList();
    } catch (...) {
        HandleApplicationException(list, std::current_exception());
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
    TVedApplication::ResetTerminated();

    // A frozen server let go serves again; what was saved before is there as it was.
    if (goes.freeze) {
        ASSERT_TRUE(server.resume());
        QString notes;
        int lines = -1;
        testsupport::PrepareDatabase(database, [&](TD1& reader) {
            notes = reader.LookupField(QStringLiteral("SCHET"), {QStringLiteral("S_KEY_ID")}, {key},
                                       QStringLiteral("S_NOTES"), false);
            lines = reader
                        .SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' "
                                                    "AND TT_DOC_ID=:K"),
                                     {QStringLiteral("K")}, {key}, QStringLiteral("N"), QMetaType::Int)
                        .toInt();
        });
        EXPECT_NE(notes, QStringLiteral("Доставка в четвер"));
        EXPECT_EQ(lines, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(ServerGoes, InvoiceServerLost,
                         ::testing::Values(ServerGoes{"Stopped", false, "недоступний: зв’язок з ним перервано."},
                                           ServerGoes{"Frozen", true, "не відповідає."}),
                         [](const ::testing::TestParamInfo<ServerGoes>& info) { return std::string(info.param.name); });


// The server's end reaches a user who does nothing: he has changed an invoice and not saved it
// when the administrator disconnects the database's users («Відключити» of the database
// manager, which shuts the database down through the server's services and brings it online
// again), when the server is restarted, or when it goes away. Within seconds, with no action
// of his, he is told why in the program's words, then that the connection is lost and which
// document is lost; the program ends.
struct ServerEnds {
    const char* name;
    std::function<bool(PrivateServer&, const QString& database)> act;
    const char* reason;   // after "Сервер бази даних «host», порт port,"
};

bool disconnectUsers(PrivateServer& server, const QString& database)
{
    db::ServiceParams params;
    params.server = server.host + QLatin1Char('/') + server.port;
    params.password = QStringLiteral("masterkey");
    db::ServiceManager service(params);
    const QString file = database.section(QLatin1Char(':'), 1);
    service.shutdown(file, 0);
    service.bringOnline(file);
    return true;
}

class InvoiceServerEnds : public ::testing::TestWithParam<ServerEnds> {};

TEST_P(InvoiceServerEnds, TheUserIsToldWithinSecondsWithoutAnActionOfHisWhyAndWhatIsLost)
{
    if (qEnvironmentVariable("VEDARII_TEST_SERVER").isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    const ServerEnds& ends = GetParam();
    InvoiceListOnServer on;
    ASSERT_TRUE(on.open(QStringLiteral("ends.fdb")));
    PrivateServer& server = on.server;
    testsupport::MessageRecorder& messages = on.messages();
    bool shown = false;
    bool told = false;
    bool acted = false;
    qint64 waited = -1;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<sales::TSchetForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        form->show();
        QApplication::processEvents();
        shown = true;
        sales::EditRow(*form->Header());
        form->Header()->setValue(QStringLiteral("S_NOTES"), QStringLiteral("Доставка в суботу"));
        acted = ends.act(server, on.database);
        QElapsedTimer timer;
        timer.start();
        // The user does nothing: the program runs on its own until it has told him.
        told = testsupport::runEventsUntil([&] { return !messages.texts().isEmpty(); });
        waited = timer.elapsed();
        form->close();
        return form->result();
    });
    try {
        on.list->FindAction(QStringLiteral("EditSchetAction"))->trigger();
    } catch (...) {
        HandleApplicationException(on.list, std::current_exception());
    }
    core::setModalRunner({});
    ASSERT_TRUE(shown) << messages.texts().join(u'\n').toStdString();
    ASSERT_TRUE(acted);
    ASSERT_TRUE(told) << "the user was told nothing";
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Сервер бази даних «%1», порт %2, %3\r\nВтрачене з’єднання з базою даних. "
                                         "Програма буде закрита!\r\nНезаписані зміни втрачено: «Рахунок № 1».")
                              .arg(server.host, server.port, QString::fromUtf8(ends.reason))});
    // Within seconds: the program asks every two seconds (the machine may be busy).
    EXPECT_LT(waited, kMarginMs);
    EXPECT_TRUE(TVedApplication::Terminated());
    TVedApplication::ResetTerminated();
}

INSTANTIATE_TEST_SUITE_P(
    ServerEnds, InvoiceServerEnds,
    ::testing::Values(
        ServerEnds{"Disconnected", disconnectUsers,
                   "відключив Вас від бази даних: адміністратор зупинив сервер або відключив користувачів бази."},
        ServerEnds{"Restarted", [](PrivateServer& server, const QString&) { return server.restart(); },
                   "було перезапущено: з’єднання з ним перервано, хоча сервер знову працює."},
        ServerEnds{"Gone", [](PrivateServer& server, const QString&) { return server.stop(); },
                   "недоступний: зв’язок з ним перервано."}),
    [](const ::testing::TestParamInfo<ServerEnds>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The server stops answering while the user saves an invoice opened for editing and changed,
// or a copy of one made with "Копія рахунку" and left as it came: as its commit is on its way
// (the server may have written it or not), or before the save reached the server. The first
// time the bound passes the user learns which server stopped answering and that the
// connection is lost, the document named as lost or as of unknown outcome, and the program
// ends; no window stays offering a save.
struct CutSave {
    const char* name;
    bool copy;        // a copy left as it came, else the stored invoice edited
    bool atCommit;    // frozen as the commit goes, else before the save
};

class InvoiceSaveCut : public ::testing::TestWithParam<CutSave> {};

TEST_P(InvoiceSaveCut, TheFirstMessageEndsTheProgramAndNamesTheDocument)
{
    if (qEnvironmentVariable("VEDARII_TEST_SERVER").isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    const CutSave& cut = GetParam();
    InvoiceListOnServer on;
    ASSERT_TRUE(on.open(QStringLiteral("cut.fdb")));
    PrivateServer& server = on.server;
    sales::TListSchetForm* list = on.list;
    testsupport::MessageRecorder& messages = on.messages();
    QString number;
    qint64 waited = -1;
    bool saveOffered = true;
    bool shown = false;
    const auto freeze = [&server] {
        EXPECT_TRUE(server.freeze(std::chrono::milliseconds(kBoundSeconds * 1000 + kMarginMs)));
    };
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<sales::TSchetForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        form->show();
        QApplication::processEvents();
        shown = true;
        number = form->Header()->asString(QStringLiteral("S_NUMBER"));
        if (!cut.copy) {
            sales::EditRow(*form->Header());
            form->Header()->setValue(QStringLiteral("S_NOTES"), QStringLiteral("Доставка в п’ятницю"));
        }
        // The last step of the write before its commit.
        if (cut.atCommit) form->SetExtraWrite([&](int) { freeze(); });
        else freeze();
        QElapsedTimer timer;
        timer.start();
        try {
            testsupport::pressKey(form, Qt::Key_Return, Qt::ControlModifier);
        } catch (...) {
            HandleApplicationException(form, std::current_exception());
        }
        waited = timer.elapsed();
        // Leaving the window now asks nothing: no save is offered on a lost connection.
        const int before = messages.texts().size();
        form->close();
        saveOffered = messages.texts().size() != before || form->isVisible();
        return form->result();
    });
    try {
        list->FindAction(cut.copy ? QStringLiteral("CopySchetAction") : QStringLiteral("EditSchetAction"))->trigger();
    } catch (...) {
        HandleApplicationException(list, std::current_exception());
    }
    core::setModalRunner({});
    ASSERT_TRUE(shown) << messages.texts().join(u'\n').toStdString();
    ASSERT_FALSE(number.isEmpty());
    const QString gone = QStringLiteral("Сервер бази даних «%1», порт %2, не відповідає.").arg(server.host, server.port);
    const QString document = QStringLiteral("«Рахунок № ") + number + QStringLiteral("»");
    const QStringList expected =
        cut.atCommit
            // One message: the write's error, the lost connection, the document of unknown
            // outcome and the end of the program.
            ? QStringList{QStringLiteral("Помилка запису до бази даних. \r\n") + gone +
                          QStringLiteral("\r\nВтрачене з’єднання з базою даних. Програма буде закрита!\r\nЗв’язок "
                                         "перервався, поки сервер записував зміни: чи записано ") +
                          document +
                          QStringLiteral(", невідомо. Після нового входу перевірте це, перш ніж вводити їх знову.")}
            : QStringList{QStringLiteral("Виникла помилка у Рахунок: \r\n'") + gone + QStringLiteral("'."),
                          QStringLiteral("Втрачене з’єднання з базою даних. Програма буде закрита!\r\nНезаписані зміни "
                                         "втрачено: ") +
                              document + QLatin1Char('.')};
    EXPECT_EQ(messages.texts(), expected);
    for (const auto& m : messages.messages()) EXPECT_EQ(m.buttons, core::MsgButtons(core::mbOK));
    EXPECT_LT(waited, kBoundSeconds * 1000 + kMarginMs);
    EXPECT_TRUE(TVedApplication::Terminated());
    EXPECT_FALSE(saveOffered);
    TVedApplication::ResetTerminated();
    ASSERT_TRUE(server.resume());
}

INSTANTIATE_TEST_SUITE_P(CutSaves, InvoiceSaveCut,
                         ::testing::Values(CutSave{"EditedAtItsCommit", false, true},
                                           CutSave{"CopyAtItsCommit", true, true},
                                           CutSave{"CopyBeforeItsSave", true, false}),
                         [](const ::testing::TestParamInfo<CutSave>& info) { return std::string(info.param.name); });

} // namespace
