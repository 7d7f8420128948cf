// Several users at once on one database, each in a program of his own: new invoices that
// name the same goods are all saved (none waits for another one's goods, none is refused),
// and the goods' stock is the sum of the documents. Embedded (each process attaches the
// file) and on the test server.
#include "InvoiceDatabase.h"

#include "core/session/TD1.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

const int kUsers = 4;
const int kInvoicesPerUser = 10;

// Run as a child process by the tests below: one user who, once every user is ready,
// saves his invoices in the invoice editor, each with both goods items (in an order of
// his own), and prints "saved <key>" for each, or what he was told.
TEST(InvoiceConcurrencyChild, SavesInvoices)
{
    const QString database = qEnvironmentVariable("VEDARII_INVOICES_DB");
    if (database.isEmpty()) GTEST_SKIP() << "only run as a child process";
    const int user = qEnvironmentVariableIntValue("VEDARII_INVOICES_USER");
    const QString go = qEnvironmentVariable("VEDARII_INVOICES_GO");
    testsupport::InvoiceProgram program;
    testsupport::InvoiceUser session(program, database, user);
    QTextStream out(stdout);
    out << "ready" << Qt::endl;
    for (int waited = 0; !QFile::exists(go); waited += 10) {
        ASSERT_LT(waited, 120000) << "no start signal";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const QList<int> goods = user % 2 ? QList<int>{testsupport::kTable, testsupport::kChair}
                                      : QList<int>{testsupport::kChair, testsupport::kTable};
    for (int i = 0; i < kInvoicesPerUser; ++i) {
        QString told;
        QList<double> quantities;
        for (const int g : goods) quantities << (g == testsupport::kTable ? 1 : 2);
        const int key = session.saveNewInvoice(goods, quantities, told);
        if (key > 0) out << "saved " << key << Qt::endl;
        else out << "refused " << told.replace(u'\n', u' ') << Qt::endl;
    }
}

// Starts the users on the database, lets them go at once, and gives each one's output.
QList<QByteArray> runUsers(const QString& database)
{
    const QString go = testsupport::tempDir() + QStringLiteral("/invoices-go-") +
                       QString::number(QCoreApplication::applicationPid());
    QFile::remove(go);
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < kUsers; ++i) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEDARII_INVOICES_DB"), database);
        env.insert(QStringLiteral("VEDARII_INVOICES_USER"), QString::number(testsupport::kFirstUser + i));
        env.insert(QStringLiteral("VEDARII_INVOICES_GO"), go);
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::SeparateChannels);
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=InvoiceConcurrencyChild.*")});
        children.push_back(std::move(child));
    }
    QList<QByteArray> outputs(kUsers);
    for (int i = 0; i < kUsers; ++i) {
        while (!outputs[i].contains("ready\n")) {
            if (!children[i]->waitForReadyRead(120000)) {
                ADD_FAILURE() << "user " << i << " did not start: " << children[i]->readAllStandardError().toStdString();
                return outputs;
            }
            outputs[i] += children[i]->readAllStandardOutput();
        }
    }
    QFile signal(go);
    EXPECT_TRUE(signal.open(QIODevice::WriteOnly));
    signal.close();
    for (int i = 0; i < kUsers; ++i) {
        EXPECT_TRUE(children[i]->waitForFinished(300000)) << "user " << i;
        outputs[i] += children[i]->readAllStandardOutput();
        EXPECT_EQ(children[i]->exitCode(), 0) << outputs[i].toStdString();
    }
    QFile::remove(go);
    return outputs;
}

void allSavedAndStockIsTheSumOfTheDocuments(const QString& database)
{
    testsupport::PrepareInvoiceDatabase(database);
    const QList<QByteArray> outputs = runUsers(database);
    int saved = 0;
    for (const QByteArray& output : outputs)
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("saved ")) ++saved;
            EXPECT_FALSE(line.startsWith("refused")) << line.toStdString();
        }
    EXPECT_EQ(saved, kUsers * kInvoicesPerUser);

    TD1 check;
    testsupport::ConnectTo(check, database);
    auto q = check.NewQuery();
    q->setSql(QStringLiteral("SELECT COUNT(*) FROM SCHET WHERE S_IS_TEMPLATE=0"));
    q->open();
    EXPECT_EQ(q->field(0).asInteger(), kUsers * kInvoicesPerUser);
    q->close();
    // Each invoice reserves 1 table and 2 chairs of the 1000 of each that came in.
    for (const auto& [goods, each] : {std::pair{testsupport::kTable, 1.0}, std::pair{testsupport::kChair, 2.0}}) {
        SCOPED_TRACE(goods);
        const double reserved = kUsers * kInvoicesPerUser * each;
        q->setSql(QStringLiteral("SELECT T.TV_SKLAD_NUMBER, T.TV_SKLAD_RESERV, T.TV_SKLAD_PRESENT, S.TOVAR_NUMBER, "
                                 "S.TOVAR_RESERV, (SELECT SUM(TT_NUMBER) FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' AND "
                                 "TT_TOVAR_ID=T.TV_KEY_ID) FROM TOVAR T, GET_TOVAR_SKLAD(T.TV_KEY_ID, 0, 0) S "
                                 "WHERE T.TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), goods);
        q->open();
        EXPECT_DOUBLE_EQ(q->field(0).asFloat(), 1000);
        EXPECT_DOUBLE_EQ(q->field(1).asFloat(), reserved);
        EXPECT_DOUBLE_EQ(q->field(2).asFloat(), 1000 - reserved);
        // The same as counted afresh from the documents.
        EXPECT_DOUBLE_EQ(q->field(3).asFloat(), 1000);
        EXPECT_DOUBLE_EQ(q->field(4).asFloat(), reserved);
        EXPECT_DOUBLE_EQ(q->field(5).asFloat(), reserved);
        q->close();
    }
}

TEST(InvoiceConcurrency, UsersSavingNewInvoicesOfTheSameGoodsAllSucceedEmbedded)
{
    const QString path = testsupport::freshDatabase();
    allSavedAndStockIsTheSumOfTheDocuments(path);
    QFile::remove(path);
}

TEST(InvoiceConcurrency, UsersSavingNewInvoicesOfTheSameGoodsAllSucceedOnTheServer)
{
    const QString database = testsupport::ServerDatabase(QStringLiteral("invoices-at-once.fdb"));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    allSavedAndStockIsTheSumOfTheDocuments(database);
    testsupport::DropServerDatabase(database);
}

} // namespace
