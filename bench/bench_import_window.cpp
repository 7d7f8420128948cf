// "Імпорт (період)" reading a tab-separated CP1251 file of 1 000, 10 000 and 100 000 firms
// (name, tax code, city) and writing them as counterparties with the tax code as the key, the
// whole file in one transaction: the window's table filled from the file, each firm looked up
// by its code, given a key and inserted. Against the raw Firebird interface doing the same
// rows' work with statements prepared once. Each run gets a fresh copy of one database made
// from sql/ved.sql. A row's cost is reported per size: it stays the same from 1 000 to 100 000
// rows, the whole file being written or none of it.
#include "BenchSupport.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "exchange/import/ImportForm.h"
#include "exchange/manager/ManagerDialogs.h"
#include "platform/ProcessSetup.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/text/CodePages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <vector>

using namespace Firebird;

namespace {

// Short name, tax code and city, in the order of the file's columns.
struct Firm {
    QString name, code, city;
};

// Gives the same firm for the same i, so the window and the raw side write equal rows. Firm 200 is
// "ТОВ «Фірма 000200»" with code 3000000200 and city "Київ 1", since 200 % 200 + 1 = 1. Codes
// don't repeat, which matters because the firms are looked up by code.
Firm firmOf(int i)
{
    return {QStringLiteral("ТОВ «Фірма %1»").arg(i, 6, 10, QLatin1Char('0')), QString::number(3000000000LL + i),
            QStringLiteral("Київ %1").arg(i % 200 + 1)};
}

// Keeps a template made from the script alone. No import profile is stored, because the benchmark
// chooses the columns in the window itself.
struct WindowBenchDb {
    QTemporaryDir dir;
    QString templatePath;
    WindowBenchDb()
    {
        templatePath = dir.path() + QStringLiteral("/template.fdb");
        db::Database database;
        createVedDatabase(database, templatePath, QStringLiteral(VEDARII_SQL_DIR));
        // Closed before the first copy, since freshCopy duplicates the file on disk.
        database.close();
    }
    QString freshCopy()
    {
        // The path is the same for each run, so the run before must have closed its connection.
        // QFile::copy doesn't overwrite, and a file that couldn't be removed ends the program.
        const QString path = dir.path() + QStringLiteral("/run.fdb");
        QFile::remove(path);
        if (!QFile::copy(templatePath, path)) qFatal("the database was not copied");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QString file(int rows)
    {
        const QString path = dir.path() + QStringLiteral("/firms%1.txt").arg(rows);
        // One file per size is written and then reused. A change to the text below needs no
        // cleanup, because the folder is temporary.
        if (QFile::exists(path)) return path;
        // The heading line counts as a record when the file is read, so the table is expected to
        // hold rows + 1 records.
        QString text = QStringLiteral("Назва\tКод\tМісто\r\n");
        for (int i = 1; i <= rows; ++i) {
            const Firm f = firmOf(i);
            text += f.name + u'\t' + f.code + u'\t' + f.city + QStringLiteral("\r\n");
        }
        // The file is closed when out goes out of scope at the return, so the caller gets the path
        // of a complete file.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) qFatal("the file was not written");
        out.write(platform::EncodeText(text, platform::CodePage::Ansi));
        return path;
    }
};

WindowBenchDb& benchDb()
{
    static WindowBenchDb b;
    return b;
}

void setRowCounter(benchmark::State& state)
{
    state.counters["per_row"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}

// Drives the real window without a user: dialogs are answered by the two handlers, the button is
// clicked in code and the columns are chosen in the grid. The timed part runs from the click to
// the end of ApplyImport.
void BM_ImportWindowFirms_ours(benchmark::State& state)
{
    auto& b = benchDb();
    const int rows = int(state.range(0));
    const QString file = b.file(rows);
    QStringList told;
    // Stands in for the message boxes, which would otherwise wait for a user. It says Yes where
    // Yes is offered and OK elsewhere, and keeps each text so that the outcome can be checked.
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        told << r.text;
        return r.buttons & core::mbYes ? int(core::mrYes) : int(core::mrOk);
    });
    // The file dialog is replaced too, so the click gets this path at once.
    exchange::SetFileChooser([&](const QString&, const QString&, bool, const QString&) { return file; });
    // Problems are gathered here and reported once after the loop.
    QString error;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = b.freshCopy();
        TD1 td1;
        db::ConnectParams params;
        params.database = path;
        td1.OpenConnection(params);
        // The session is connected and put in D1 before the form is built.
        D1 = &td1;
        // Emptied for each run, because the check below compares the whole list of messages.
        told.clear();
        {
            // The inner block destroys the form while the session is still connected. The timer is
            // paused by then, so neither building nor destroying the window is counted.
            exchange::TImportForm form;
            core::SettingsList settings;
            settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
            form.Setup(QStringLiteral("Імпорт (період): bench"), QStringLiteral("Імпорт (період)"), settings);
            state.ResumeTiming();
            // "Відкрити файл фірм", as the user opens it.
            form.findChild<QPushButton*>(QStringLiteral("ImportFirmsBtn"))->click();
            if (form.ImportTable().recordCount() != rows + 1) error = QStringLiteral("the file was not read");
            QTableWidget* grid = form.MappingGrid();
            const QStringList captions = {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"),
                                          QStringLiteral("Фірма: Адреса місто")};
            // Grid rows 0 to 2 stand for the file's three columns, and column 1 names the field
            // each one goes to. The table takes ownership of the new items.
            for (int r = 0; r < captions.size(); ++r) grid->setItem(r, 1, new QTableWidgetItem(captions[r]));
            // Called once all three captions are in place and before the import is applied.
            form.RefillDuplicateKeys();
            form.ApplyImport();
            state.PauseTiming();
        }
        // A good run shows one message, the success text. Anything more, less or different becomes
        // the error, with the texts joined by a bar, and the firms are counted only when the
        // message was right.
        if (told != QStringList{QStringLiteral("Записано успішно !")}) error = told.join(u'|');
        else if (td1.SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM FIRM"), {}, {}, QStringLiteral("N"), QMetaType::Int)
                     .toInt() != rows)
            error = QStringLiteral("not every firm was written");
        // td1 is local to the iteration, so the global pointer is cleared before the session is
        // closed and destroyed.
        D1 = nullptr;
        td1.CloseConnection();
        state.ResumeTiming();
    }
    // Both handlers refer to local variables of this function, so they must be removed before it
    // returns.
    exchange::SetFileChooser({});
    core::setMessageAnswerer({});
    if (!error.isEmpty()) state.SkipWithError(error.toUtf8().constData());
    setRowCounter(state);
}

// The database work of the same import: a look-up by code, a key and an insert per firm, in one
// transaction. Unlike the window, it starts from rows already split and encoded, so no file is
// read inside the timing.
void BM_ImportWindowFirms_raw(benchmark::State& state)
{
    auto& b = benchDb();
    const int rows = int(state.range(0));
    struct Encoded {
        QByteArray name, code, city;
    };
    std::vector<Encoded> firms;
    firms.reserve(size_t(rows));
    for (int i = 1; i <= rows; ++i) {
        const Firm f = firmOf(i);
        const auto e = [](const QString& s) { return platform::EncodeText(s, platform::CodePage::Ansi); };
        firms.push_back({e(f.name), e(f.code), e(f.city)});
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = b.freshCopy();
        // Attaching, preparing, committing and releasing are all inside the timed part.
        state.ResumeTiming();
        RawAttachment raw(path);
        auto& status = raw.status;
        ITransaction* tra = raw.start(true);
        // Whether the firm is there already, by its tax code.
        IStatement* look = raw.att->prepare(&status, tra, 0, "SELECT F_KEY_ID FROM FIRM WHERE F_B_CODE=? AND F_B_CODE<>''",
                                            1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* lookIn = look->getInputMetadata(&status);
        IMessageMetadata* lookOut = look->getOutputMetadata(&status);
        // The buffers are sized from the metadata once and then reused by every firm.
        std::vector<unsigned char> lookMsg(lookIn->getMessageLength(&status)), lookRow(lookOut->getMessageLength(&status));
        IStatement* key = raw.att->prepare(&status, tra, 0, "SELECT GEN_ID(FIRM_KEY_GEN, 1) FROM RDB$DATABASE", 1,
                                           IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* keyMeta = key->getOutputMetadata(&status);
        std::vector<unsigned char> keyOut(keyMeta->getMessageLength(&status));
        IStatement* insert = raw.att->prepare(
            &status, tra, 0,
            "INSERT INTO FIRM (F_KEY_ID, F_IS_DELETED, F_SNAME, F_LNAME, F_B_CODE, F_ADDR_CITY, F_USERNAME) VALUES "
            "(?, 0, ?, ?, ?, ?, 'bench')",
            1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* in = insert->getInputMetadata(&status);
        std::vector<unsigned char> msg(in->getMessageLength(&status));
        // Counts firms that were there already. A fresh copy has none and the codes are unique, so
        // it must stay 0.
        int found = 0;
        for (const Encoded& f : firms) {
            raw.setText(lookIn, lookMsg, 0, f.code);
            IResultSet* seen = look->openCursor(&status, tra, lookIn, lookMsg.data(), lookOut, 0);
            while (seen->fetchNext(&status, lookRow.data()) == IStatus::RESULT_OK) ++found;
            // The cursor is closed so that the next firm can open one on the same statement.
            seen->close(&status);
            const qint64 k = raw.nextKey(key, tra, keyMeta, keyOut);
            // Five parameters are set for each firm: the key, the name twice for the short and the
            // long name, the code and the city. Setting all of them leaves no value from the
            // previous row.
            raw.setInt(in, msg, 0, int(k));
            raw.setText(in, msg, 1, f.name);
            raw.setText(in, msg, 2, f.name);
            raw.setText(in, msg, 3, f.code);
            raw.setText(in, msg, 4, f.city);
            insert->execute(&status, tra, in, msg.data(), nullptr, nullptr);
        }
        // One commit for the whole file, as the window does it.
        tra->commit(&status);
        if (found != 0) state.SkipWithError("a firm was there before");
        lookOut->release();
        lookIn->release();
        look->free(&status);
        in->release();
        insert->free(&status);
        keyMeta->release();
        key->free(&status);
    }
    setRowCounter(state);
}

} // namespace

static void registerWindowBenchmarks()
{
    // Raw and ours are registered next to each other for each size, with names such as
    // ImportWindowFirms1000/raw. The row count reaches them as range(0).
    for (const int rows : {1000, 10000, 100000}) {
        const std::string name = "ImportWindowFirms" + std::to_string(rows);
        benchmark::RegisterBenchmark((name + "/raw").c_str(), BM_ImportWindowFirms_raw)
            ->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_ImportWindowFirms_ours)
            ->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
}

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    // The form is a real widget, so QApplication is needed, and the offscreen plugin lets it run
    // without a display. Qt reads this variable while the application object is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBenchEngine();
    benchDb();   // built before any timing
    registerWindowBenchmarks();
    try {
        return runBenchmarks(argc, argv);
    } catch (const Firebird::FbException& e) {
        char text[1024];
        // Turns the Firebird status into text in a fixed buffer of 1024 bytes before qFatal prints
        // it and ends the program.
        fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        qFatal("%s", text);
    }
}
