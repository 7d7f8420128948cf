/*
 * Supplies bank statement bytes, import settings and matching database documents, then runs
 * imports of them that overlap. The labels and the ";" in the settings cut the same payment blocks
 * that the generated statement writes, and the firm, contract and invoice records are what those
 * payments point at. Overlap is made in two ways: inside one process a progress callback switches
 * the global D1 to a second session in mid-write, and across processes child programs meet through
 * marker files in a shared temporary directory. In both, reading and matching come before the
 * first write, so no importer has seen another's entries when it looks for its documents.
 */
#include "StatementFiles.h"

#include "core/session/TD1.h"
#include "core/startup/Progress.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Codec1251.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <functional>
#include <memory>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace testsupport {

// The path is built from the source directory fixed at compile time, so the working directory of
// the test run does not matter. A file that cannot be opened gives an empty array, which a caller
// cannot tell from an empty file.
QByteArray StatementFileBytes()
{
    QFile f(QStringLiteral(VEDARII_SOURCE_DIR "/tests/documents/purchase/data/statement-cp1251.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Fills every "Імпорт В: " key this import setup uses, overwriting what settings held before.
// Without uniqueSlot the first slot keeps its "Документ: " label but gets column 0, the value the
// unused slots carry too; the other six slots are the same in both variants.
void StatementSettings(core::SettingsList& settings, bool uniqueSlot, int method)
{
    const QString p = QStringLiteral("Імпорт В: ");
    struct S {
        const char* left;
        int column;
        int limit;
    };
    const S slots[] = {{"Документ: ", uniqueSlot ? 6 : 0, 20}, {"Дата: ", 8, 20},       {"Платник: ", 3, 100},
                       {"ЄДРПОУ: ", 1, 20},                     {"Рахунок: ", 2, 40},    {"Сума: ", 5, 30},
                       {"Призначення: ", 4, 200}};
    // Slots are numbered from 1 in the settings and from 0 in the array, hence n - 1. Seven are
    // described; 8 to 10 are written as well, with empty texts, limit 20 and column 0, so that
    // nothing of an earlier setup stays in them.
    for (int n = 1; n <= 10; ++n) {
        const QString num = QString::number(n);
        const bool used = n <= int(std::size(slots));
        settings.setValue(p + QStringLiteral("додаток зліва ") + num, used ? QString::fromUtf8(slots[n - 1].left) : QString());
        settings.setValue(p + QStringLiteral("додаток справа ") + num, used ? QStringLiteral(";") : QString());
        settings.setValue(p + QStringLiteral("довжина ") + num, QString::number(used ? slots[n - 1].limit : 20));
        settings.setValue(p + QStringLiteral("відповідає поле ") + num, QString::number(used ? slots[n - 1].column : 0));
    }
    settings.setValue(p + QStringLiteral("додаток зліва регіону"), QStringLiteral("<ПЛАТІЖ>"));
    settings.setValue(p + QStringLiteral("додаток справа регіону"), QStringLiteral("</ПЛАТІЖ>"));
    settings.setValue(p + QStringLiteral("довжина регіону"), QStringLiteral("500"));
    settings.setValue(p + QStringLiteral("ключове поле"), QStringLiteral("0"));
    settings.setValue(p + QStringLiteral("метод пошуку"), QString::number(method));
    settings.setValue(p + QStringLiteral("замінювати Enter"), QStringLiteral("0"));
    settings.setValue(p + QStringLiteral("замінювати табуляцію"), QStringLiteral("0"));
    // One prefix per line, each longer form ahead of the shorter one it begins with: "дог. №"
    // stands before "дог." and that before "дог". Keep this order when adding a prefix.
    settings.setValue(p + QStringLiteral("список префіксів"),
                      QStringLiteral("рахунку №\nрахунку№\nрахунку\nдог№\nдог №\nдог.№\nдог. №\nдог.\nдог\nрах№\n"
                                     "рах.№\nрах. №\nрах №\nрах.\nрах\nр/ф №\nр.ф. №\nр.ф.№\nр.ф.\nр/ф\nр.ф\n"
                                     "счета №\nсчета\nсч. №\nсч.№\nсч."));
    // The own firm here must be the one written to D_MF_ID and S_MF_ID by AddStatementDocuments,
    // which puts 101 there too.
    settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
}

// One counter numbers firms, contracts and the invoice alike, although they live in different
// tables. With firstKey 500 the firms get 500 and 501, the contracts 502 to 504 and the invoice
// 505, so six keys from firstKey on must be free in those tables.
StatementDocuments AddStatementDocuments(TD1& session, int firstKey, int account)
{
    StatementDocuments docs;
    int key = firstKey;
    session.RunWrite([&] {
        const auto firm = [&](const QString& name) {
            session.InsertRecord(QStringLiteral("FIRM"),
                                 {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                                  QStringLiteral("F_IS_DELETED"), QStringLiteral("F_PRICEID")},
                                 {key, name, name, 0, 1}, false);
            // The record was inserted with the present key; the postfix increment returns that key
            // and moves the shared counter on for the next record of whichever table.
            return key++;
        };
        const auto contract = [&](const QString& number, int f, double total, const QDate& date) {
            session.InsertRecord(QStringLiteral("DOG"),
                                 {QStringLiteral("D_KEY_ID"), QStringLiteral("D_MF_ID"), QStringLiteral("D_MF_ACC_ID"),
                                  QStringLiteral("D_F_ID"), QStringLiteral("D_NUMBER"), QStringLiteral("D_DDATE"),
                                  QStringLiteral("D_TOTAL"), QStringLiteral("D_VAT_VAL"), QStringLiteral("D_NR_VAL"),
                                  QStringLiteral("D_VAT_RATE"), QStringLiteral("D_KURS"), QStringLiteral("D_IS_DELETED"),
                                  QStringLiteral("D_IS_TEMPLATE"), QStringLiteral("D_IS_OFFER")},
                                 {key, 101, account, f, number, QDateTime(date, QTime(0, 0)), total, 20, 0,
                                  QStringLiteral("+"), 0, 0, 0, 0},
                                 false);
            return key++;
        };
        docs.beta = firm(QStringLiteral("ТОВ \"Бета\""));
        docs.gamma = firm(QStringLiteral("ФОП Гамма"));
        // Contracts 7 and 8 share a firm and differ in number and total, while 17 holds the digit
        // 7 but belongs to the other firm. Changing a number or a firm here changes which contract
        // a payment can be matched to.
        docs.contract7 = contract(QStringLiteral("7"), docs.beta, 5000, QDate(2010, 1, 10));
        docs.contract8 = contract(QStringLiteral("8"), docs.beta, 100, QDate(2010, 1, 11));
        docs.contract17 = contract(QStringLiteral("17"), docs.gamma, 20000, QDate(2010, 1, 12));
        // The key is taken before the insert because both the invoice row and the link row below
        // need it.
        docs.invoice45 = key++;
        session.InsertRecord(QStringLiteral("SCHET"),
                             {QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_MF_ACC_ID"),
                              QStringLiteral("S_F_ID"), QStringLiteral("S_NUMBER"), QStringLiteral("S_DDATE"),
                              QStringLiteral("S_DATE_EX"), QStringLiteral("S_TOTAL"), QStringLiteral("S_VAT_VAL"),
                              QStringLiteral("S_NR_VAL"), QStringLiteral("S_VAT_RATE"), QStringLiteral("S_KURS"),
                              QStringLiteral("S_IS_DELETED"), QStringLiteral("S_IS_TEMPLATE"), QStringLiteral("S_IS_OFFER")},
                             {docs.invoice45, 101, account, docs.beta, QStringLiteral("45"),
                              QDateTime(QDate(2010, 2, 1), QTime(0, 0)), QDateTime(QDate(2010, 2, 10), QTime(0, 0)),
                              1234.56, 20, 0, QStringLiteral("+"), 27.5, 0, 0, 0},
                             false);
        // This row alone puts the invoice under contract 7: nothing in the SCHET record names a
        // contract. The master side is the contract, the slave side the invoice.
        session.InsertRecord(QStringLiteral("TBL_SLAVE"),
                             {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                              QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                             {QStringLiteral("DOG"), docs.contract7, QStringLiteral("SCHET"), docs.invoice45}, false);
    });
    return docs;
}

// The labels and the closing ";" must stay equal to the slot texts of StatementSettings, or the
// blocks are no longer cut. A count of 3 gives documents 5000, 5001 and 5002 with sums 100,00,
// 101,00 and 102,00; a count of 0 gives the heading line alone.
QByteArray ManyPaymentsOfOneContract(int count)
{
    QString text = QStringLiteral("ВИПИСКА ПО РАХУНКУ 26007233566001 ЗА 03.02.2010\r\n");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<ПЛАТІЖ>\r\nДокумент: %1;\r\nДата: 03.02.2010;\r\nПлатник: ТОВ \"Бета\";\r\n"
                               "ЄДРПОУ: 23456789;\r\nРахунок: 26001000012345;\r\nСума: %2,00;\r\n"
                               "Призначення: Оплата згідно рах. № 45 від 01.02.2010;\r\n</ПЛАТІЖ>\r\n")
                    .arg(5000 + i)
                    .arg(100 + i);
    return db::toCp1251(text);
}

namespace {

// A progress that, at the first step of writing the entries, lets another user's work run:
// the other user writes while this one's step is under way.
class OtherUserMeanwhile : public core::ProgressSink {
public:
    explicit OtherUserMeanwhile(std::function<void()> other) : m_other(std::move(other)) {}
    // Each phase resets the flag, so a first step of reading or searching does not set the other
    // user off. The text must equal the caption the import gives its writing phase.
    void begin(const QString& text, int) override { m_writing = text == QStringLiteral("Запис виписок"); }
    void step(int done) override
    {
        if (!m_writing || done != 1 || !m_other) return;
        // The function is moved out and the member cleared before the call, so it runs at most
        // once, even if the call leads back here. The explicit clearing is needed because a
        // moved-from std::function need not be empty.
        const std::function<void()> other = std::move(m_other);
        m_other = {};
        other();
    }

private:
    std::function<void()> m_other;
    bool m_writing = false;
};

} // namespace

TwoImports ImportWhileAnotherUserImports(TD1& mine, TD1& other, const core::SettingsList& settings)
{
    using purchase::StatementImport;
    TwoImports result;
    D1 = &other;
    StatementImport theirs(settings);
    theirs.ReadBytes(StatementFileBytes(), QStringLiteral("vyp.txt"));
    theirs.FindStatementDocuments();
    D1 = &mine;
    StatementImport own(settings);
    own.ReadBytes(StatementFileBytes(), QStringLiteral("vyp.txt"));
    own.FindStatementDocuments();
    OtherUserMeanwhile meanwhile([&] {
        D1 = &other;
        result.theirs = theirs.PostStatementPayments([](const QStringList&) { return false; });
        // D1 goes back before the callback returns, since the interrupted write goes on right
        // after it and would otherwise continue with the other user's session current.
        D1 = &mine;
    });
    own.SetProgress(&meanwhile);
    result.mine = own.PostStatementPayments([](const QStringList&) { return false; });
    D1 = &mine;
    return result;
}

// The programs meet through files in one directory: each puts down ready-N, all wait for go, and
// each leaves its count in written-N. A failure is collected as text rather than asserted, so one
// bad program does not hide the results of the others.
ProgramsImport ImportAtOnceInPrograms(const QString& database, bool uniqueSlot, int programs, int payments)
{
    ProgramsImport result;
    // Declared before the processes, so it is destroyed after them and the shared files outlast
    // every child.
    testsupport::TempDir dir;
    const QString statement = dir.filePath(QStringLiteral("statement.txt"));
    {
        // The inner block closes the file, and so flushes it, before a child is started that reads
        // it.
        QFile f(statement);
        if (!f.open(QIODevice::WriteOnly)) {
            result.failures << QStringLiteral("the statement file cannot be written");
            return result;
        }
        f.write(ManyPaymentsOfOneContract(payments));
    }
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < programs; ++i) {
        auto child = std::make_unique<QProcess>();
        // Starting from the system environment keeps what the test binary itself needs to run; the
        // five added variables carry the task, and only the ID differs between children.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEDARII_STATEMENT_CHILD_DB"), database);
        env.insert(QStringLiteral("VEDARII_STATEMENT_CHILD_FILE"), statement);
        env.insert(QStringLiteral("VEDARII_STATEMENT_CHILD_DIR"), dir.path());
        env.insert(QStringLiteral("VEDARII_STATEMENT_CHILD_ID"), QString::number(i));
        env.insert(QStringLiteral("VEDARII_STATEMENT_CHILD_UNIQUE"), uniqueSlot ? QStringLiteral("1") : QStringLiteral("0"));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=StatementImportChild.*"), QStringLiteral("--gtest_color=no")});
        children.push_back(std::move(child));
    }
    // All programs have read the statement and found its documents: they write together.
    const auto ready = [&] {
        for (int i = 0; i < programs; ++i)
            if (!QFile::exists(dir.filePath(QStringLiteral("ready-%1").arg(i)))) return false;
        return true;
    };
    const auto anyEnded = [&] {
        for (const auto& c : children)
            if (c->state() == QProcess::NotRunning) return true;
        return false;
    };
    // The wait is bounded at 60000 sleeps of 10 ms, about ten minutes. The start file is created
    // however the wait ended, so children that are ready are not left waiting for it.
    for (int waited = 0; !ready() && !anyEnded() && waited < 600000; waited += 10) QThread::msleep(10);
    QFile go(dir.filePath(QStringLiteral("go")));
    if (!go.open(QIODevice::WriteOnly)) result.failures << QStringLiteral("the start file cannot be written");
    go.close();
    for (int i = 0; i < programs; ++i) {
        QProcess& c = *children[size_t(i)];
        // A child still running after ten minutes is killed; the second wait then collects it
        // before its output and exit status are read.
        if (!c.waitForFinished(600000)) c.kill();
        c.waitForFinished();
        const QString output = QString::fromUtf8(c.readAll());
        if (c.exitStatus() != QProcess::NormalExit || c.exitCode() != 0)
            result.failures << QStringLiteral("program %1:\n%2").arg(i).arg(output);
        QFile written(dir.filePath(QStringLiteral("written-%1").arg(i)));
        // The count is added even when the exit code was bad, so a program may add to both written
        // and failures.
        if (written.open(QIODevice::ReadOnly)) result.written += written.readAll().trimmed().toInt();
        else result.failures << QStringLiteral("program %1 told nothing:\n%2").arg(i).arg(output);
    }
    return result;
}

} // namespace testsupport
