// A client whose server goes away while an invoice is edited: the user is told in the
// program's words which server (its name and port) cannot be reached, then that the
// connection is lost and which unsaved documents are lost with the program's end; no save
// that cannot succeed is offered, and nothing is said twice.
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
#include "platform/db/Transaction.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/EnvScope.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A Firebird server of the test's own (scripts/test-server.sh), so that stopping it
// disturbs no other test; the script chooses a free port.
class PrivateServer {
public:
    PrivateServer() : m_dir(QDir::tempPath() + QStringLiteral("/server-XXXXXX")) {}
    ~PrivateServer()
    {
        if (m_started) run(QStringLiteral("stop"));
    }
    bool start()
    {
        QString output;
        if (!run(QStringLiteral("start"), &output)) return false;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("VEDARII_TEST_SERVER=([^/\\s]+)/(\\d+)")).match(output);
        if (!m.hasMatch()) return false;
        m_started = true;
        host = m.captured(1);
        port = m.captured(2);
        return true;
    }
    bool stop() { return run(QStringLiteral("stop")); }
    QString dataFolder() const { return m_dir.path() + QStringLiteral("/data"); }

    QString host;
    QString port;

private:
    bool run(const QString& command, QString* output = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VEDARII_TEST_SERVER_PORT"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("bash"), {QStringLiteral(VEDARII_SOURCE_DIR) + QStringLiteral("/scripts/test-server.sh"),
                                         command, m_dir.path()});
        const bool finished = p.waitForFinished(60000);
        if (output) *output = QString::fromLocal8Bit(p.readAllStandardOutput());
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    testsupport::TempDir m_dir;
    bool m_started = false;
};

using testsupport::EnvScope;

TEST(InvoiceServerLost, TheClientIsToldWhichServerIsGoneAndWhichDocumentIsLostAndIsOfferedNoSave)
{
    if (qEnvironmentVariable("VEDARII_TEST_SERVER").isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    PrivateServer server;
    ASSERT_TRUE(server.start());
    const EnvScope address("VEDARII_TEST_SERVER", server.host + QLatin1Char('/') + server.port);
    const EnvScope folder("VEDARII_TEST_SERVER_DIR", server.dataFolder());
    const QString database = testsupport::ServerDatabase(QStringLiteral("lost.fdb"));
    testsupport::PrepareInvoiceDatabase(database);
    // The user works in every period and own firm, as the list's dispatcher checks.
    testsupport::PrepareDatabase(database, [](TD1& session) {
        session.Database().executeImmediate(session.WriteTransaction(),
                                            QStringLiteral("UPDATE USERS SET U_PERIOD_ALL=-1, U_MY_FIRM_ALL=-1"));
    });

    testsupport::InvoiceProgram program;
    testsupport::InvoiceUser user(program, database, testsupport::kFirstUser);
    QString told;
    const int key = user.saveNewInvoice({testsupport::kTable}, {1}, told);
    ASSERT_GT(key, 0) << told.toStdString();
    TD1& session = user.session();
    // The program's session answers the main window's questions about the connection.
    VEDMainForm->Session().checkConnection = [&session] { session.CheckConnection(); };
    VEDMainForm->Session().describeError = [&session](const std::exception& e) { return session.ErrorText(e); };
    testsupport::MessageRecorder& messages = program.messages();

    // The invoice list of the period, opened from the menu; its invoice opened for editing.
    core::SettingsList settings = user.settings();
    D2->OpenTableList(QStringLiteral("PERIOD>SCHET"), false, &settings);
    sales::TListSchetForm* list = nullptr;
    for (QMdiSubWindow* sub : VEDMainForm->findChild<QMdiArea*>()->subWindowList())
        if (auto* l = qobject_cast<sales::TListSchetForm*>(sub->widget())) list = l;
    ASSERT_NE(list, nullptr) << messages.texts().join(u'\n').toStdString();
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("S_KEY_ID"), key));
    messages.clear();
    bool edited = false;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<sales::TSchetForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        form->show();
        QApplication::processEvents();
        sales::EditRow(*form->Header());
        form->Header()->setValue(QStringLiteral("S_NOTES"), QStringLiteral("Доставка в четвер"));
        // The server goes away; the user saves with Ctrl+Enter.
        EXPECT_TRUE(server.stop());
        try {
            testsupport::pressKey(form, Qt::Key_Return, Qt::ControlModifier);
        } catch (...) {
            HandleApplicationException(form, std::current_exception());
        }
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
              (QStringList{QStringLiteral("Виникла помилка у Рахунок: \r\n'Сервер бази даних «%1», порт %2, недоступний: "
                                          "зв’язок з ним перервано.'.")
                               .arg(server.host, server.port),
                           QStringLiteral("Втрачене з’єднання з базою даних. Програма буде закрита!\r\nНезаписані зміни "
                                          "втрачено: «Рахунок № 1».")}));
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
}

} // namespace
