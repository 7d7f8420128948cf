// The importer running a firm profile over a tab-separated CP1251 file of 1 000, 10 000 and
// 100 000 firms, and over the same firms in a DOS file of the Ukrainian page (CP1125) through
// "Dos", whose page the importer judges from the file's words (fetched from a folder, decoded, read by the layout, each firm looked up,
// inserted and journaled, the file journaled and its source removed), against the raw
// Firebird interface doing the same rows' work with statements prepared once: the file's
// journal entry with its bytes, and for each firm the look-up any import of firms makes (is
// it there by its code or its name?), a key from the generator, the firm's row with its
// change time, and its journal row. Each run gets a fresh copy of one database made from
// sql/ved.sql, so every size starts from the same empty tables. A row's cost is reported per
// size: it stays the same from 1 000 to 100 000 rows.
#include "BenchSupport.h"
#include "exchange/import/ImportDocService.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <string>
#include <utility>
#include <vector>

using namespace Firebird;

namespace {

// The three columns of a file row, in file order.
struct Firm {
    QString name, code, city;
};

// Depends on i alone, so the file, the raw rows and both benchmarks describe the same firms. Firm
// 42 is "ТОВ «Фірма 000042»" with code 3000000042 and city "Київ 43". Names and codes are unique
// and cities repeat after 200. The LL suffix is needed because the codes don't fit in 32 signed
// bits.
Firm firmOf(int i)
{
    return {QStringLiteral("ТОВ «Фірма %1»").arg(i, 6, 10, QLatin1Char('0')), QString::number(3000000000LL + i),
            QStringLiteral("Київ %1").arg(i % 200 + 1)};
}

// Holds a template database with two import profiles and the folder they read from. The
// constructor fills the template once, and the runs work on copies, so one import can't leave
// firms behind for the next.
struct ImportBenchDb {
    QTemporaryDir dir;
    QString templatePath;
    QString in;
    ImportBenchDb()
    {
        templatePath = dir.path() + QStringLiteral("/template.fdb");
        in = dir.path() + QStringLiteral("/in");
        // This is the folder written into IMP_R_PATH below, and the benchmark puts its file there
        // before each import.
        QDir().mkpath(in);
        db::Database database;
        createVedDatabase(database, templatePath, QStringLiteral(VEDARII_SQL_DIR));
        db::Transaction t(database, db::Transaction::writeParams());
        const auto exec = [&](const QString& sql) { database.executeImmediate(t, sql); };
        exec(QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2024')"));
        // Both profiles name this firm, 11, and period 1, so the two rows go in first.
        exec(QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (11, 1, 'Наша фірма')"));
        // Profile 1 reads firms.txt as "Win", profile 2 firms_dos.txt as "Dos".
        for (int profile = 1; profile <= 2; ++profile) {
            const bool dos = profile == 2;
            // The first arg fills %1 with the profile number. The second call fills %2 to %4 in
            // one pass: the code page, the folder and the file name, which is stored inside double
            // quotes.
            exec(QStringLiteral(
                     "INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MF_ID, IMP_TYPE, IMP_MASTER_DOC, "
                     "IMP_M_NEW, IMP_M_UPDATE_FULL, IMP_M_UPDATE_MAIN, IMP_F_SUM_SEP, IMP_F_SUM_MULT, IMP_F_CODEPAGE, "
                     "IMP_F_DATE_FORMAT, IMP_F_DATE_SEP, IMP_F_BOOL_TRUE, IMP_F_BOOL_FALSE, IMP_TEXT_END_CHAR, "
                     "IMP_R_READ_FILE, IMP_R_READ_FTP, IMP_R_READ_EMAIL, IMP_R_PATH, IMP_R_FILENAME) VALUES (%1, 'Фірми', 1, "
                     "11, 0, 'FIRM', -1, -1, 0, ',', 1, '%2', 'dd/mm/yyyy', '.', '-1', '0', ASCII_CHAR(13) || "
                     "ASCII_CHAR(10), -1, 0, 0, '%3/', '\"%4\"')")
                     .arg(profile)
                     .arg(dos ? QStringLiteral("Dos") : QStringLiteral("Win"), in, fileName(dos)));
            // Each field is paired with an SQL expression for the character that ends it: a tab
            // after the name and the code, CR LF after the city. The expression goes into the
            // INSERT unquoted, so Firebird evaluates it. The order must match the columns fileOf
            // writes.
            const char* fields[][2] = {{"F_SNAME", "ASCII_CHAR(9)"},
                                       {"F_B_CODE", "ASCII_CHAR(9)"},
                                       {"F_ADDR_CITY", "ASCII_CHAR(13) || ASCII_CHAR(10)"}};
            // Field keys are profile * 10 + i, so profile 1 gets 10 to 12 and profile 2 gets 20 to
            // 22. More than ten fields in a profile would make the keys collide.
            for (int i = 0; i < 3; ++i)
                exec(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, "
                                    "IMPT_END_CHAR, IMPT_SOURCE_ID, IMPT_ROW_TABLE_ID, IMPT_TEXT) VALUES (%1, %2, %3, 0, "
                                    "%4, 0, %5, '_%6_')")
                         .arg(profile * 10 + i)
                         .arg(profile)
                         .arg(i)
                         .arg(QLatin1String(fields[i][1]))
                         .arg(i == 0 ? QStringLiteral("0") : QStringLiteral("NULL"))
                         .arg(QLatin1String(fields[i][0])));
        }
        t.commit();
        // The template is later copied as a plain file, so it's committed and closed first.
        database.close();
    }
    // A fresh copy of the template for one run.
    QString freshCopy()
    {
        const QString path = dir.path() + QStringLiteral("/run.fdb");
        // QFile::copy refuses to overwrite, so the previous run's file has to go first. That needs
        // the run before to have closed its database. If the old file is still there, the copy
        // fails and the program stops.
        QFile::remove(path);
        if (!QFile::copy(templatePath, path)) qFatal("the database was not copied");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // Shared by the profile rows and by the benchmark that writes the file, so the importer looks
    // for the name that was really written.
    static QString fileName(bool dos) { return dos ? QStringLiteral("firms_dos.txt") : QStringLiteral("firms.txt"); }
    // The DOS page has no « »: its names go without them.
    static QByteArray fileOf(int rows, bool dos = false)
    {
        // Text is built in Unicode and encoded once at the end. For firm 1 a line holds the name,
        // tab, 3000000001, tab, "Київ 2" and CR LF, the same separators the profiles declare.
        QString text;
        for (int i = 1; i <= rows; ++i) {
            const Firm f = firmOf(i);
            QString name = f.name;
            if (dos) name.remove(u'«').remove(u'»');
            text += name + u'\t' + f.code + u'\t' + f.city + QStringLiteral("\r\n");
        }
        return platform::EncodeText(text, dos ? platform::CodePage::OemUkrainian : platform::CodePage::Ansi);
    }
};

// Built at the first call and kept until the program ends. main makes that call, so no benchmark
// pays for it.
ImportBenchDb& benchDb()
{
    static ImportBenchDb b;
    return b;
}

// The rate is rows times iterations divided by the measured time, and kInvert turns it into
// seconds per row: 10000 rows in 2 s give 0.0002 s. Equal figures for the three sizes mean the
// cost grows in line with the rows.
void setRowCounter(benchmark::State& state)
{
    // The time of one row.
    state.counters["per_row"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}

// Argument 0 is the row count. Argument 1 chooses the file: 0 is profile 1 with firms.txt, 1 is
// profile 2 with firms_dos.txt. Only the Import call is timed, while the copy, the file, the
// connection and the check run with the timer paused.
void BM_ImportFirms_ours(benchmark::State& state)
{
    auto& b = benchDb();
    const int rows = int(state.range(0));
    const bool dos = state.range(1) != 0;
    const QByteArray bytes = ImportBenchDb::fileOf(rows, dos);
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = b.freshCopy();
        {
            // Written again for each iteration, because an import removes its source. The block
            // closes the file, and so flushes it, before the importer opens it.
            QFile f(b.in + u'/' + ImportBenchDb::fileName(dos));
            if (!f.open(QIODevice::WriteOnly)) qFatal("the file was not written");
            f.write(bytes);
        }
        db::Database database;
        db::ConnectParams params;
        params.database = path;
        database.setParams(params);
        database.open();
        // The service works on transactions the caller owns, one for reading and one for writing,
        // and both must outlive the Import call.
        db::Transaction read(database, db::Transaction::readParams());
        db::Transaction write(database, db::Transaction::writeParams());
        exchange::TImportDocService service;
        service.SetConnection(database, read, write);
        service.WorkFolder = b.dir.path() + QStringLiteral("/work");
        state.ResumeTiming();
        if (!service.Import(dos ? 2 : 1)) state.SkipWithError(qPrintable(service.ErrorMessage));
        state.PauseTiming();
        {
            db::Query q(database, read);
            // Import returning true isn't taken as enough. The tables start without firms, so the
            // count must equal the number of rows in the file.
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM FIRM"));
            q.open();
            if (q.field(0).asInteger() != rows) state.SkipWithError("not every firm was written");
        }
        // The read transaction is committed only if it is still active, then the database is
        // closed so that the next freshCopy can replace the file.
        if (read.inTransaction()) read.commit();
        database.close();
        // Google Benchmark stops the timer itself when the loop ends, so it must be running again
        // by then.
        state.ResumeTiming();
    }
    setRowCounter(state);
}

void BM_ImportFirms_raw(benchmark::State& state)
{
    auto& b = benchDb();
    const int rows = int(state.range(0));
    const QByteArray bytes = ImportBenchDb::fileOf(rows);
    // The rows as the file gives them, in the database's code page, before the timing.
    struct Encoded {
        // Holds the bytes as they're sent to the database. journal is the note for IE_LOG_DOC, the
        // first 30 characters of the name; the 18-character names here fit whole.
        QByteArray name, code, city, journal;
    };
    std::vector<Encoded> firms;
    firms.reserve(size_t(rows));
    for (int i = 1; i <= rows; ++i) {
        const Firm f = firmOf(i);
        // Encoding happens before the loop, so the raw figure covers database work and no text
        // conversion.
        const auto e = [](const QString& s) { return platform::EncodeText(s, platform::CodePage::Ansi); };
        firms.push_back({e(f.name), e(f.code), e(f.city), e(f.name.left(30))});
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = b.freshCopy();
        state.ResumeTiming();
        // From here to the end of the iteration everything is timed: attaching, preparing, the
        // rows, the commit and the releases.
        RawAttachment raw(path);
        auto& status = raw.status;
        // One transaction covers the file entry, the firms and their journal rows, so they're
        // committed together.
        ITransaction* tra = raw.start(true);
        // The file's journal entry and its bytes.
        IStatement* logFile = raw.att->prepare(
            &status, tra, 0,
            "INSERT INTO IE_LOG_FILE (IELF_CONF_TABLE, IELF_CONF_ID, IELF_USERNAME) VALUES ('IMP_CONF', 1, 'bench') "
            "RETURNING IELF_KEY_ID",
            1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* logMeta = logFile->getOutputMetadata(&status);
        std::vector<unsigned char> logOut(logMeta->getMessageLength(&status));
        // INSERT with RETURNING yields a single row, so execute fills logOut directly and no
        // cursor is opened. The statement has no parameters, hence the two null pointers.
        logFile->execute(&status, tra, nullptr, nullptr, logMeta, logOut.data());
        int logKey = 0;
        // This key ties the stored file and each firm's journal row to the log entry.
        std::memcpy(&logKey, logOut.data() + logMeta->getOffset(&status, 0), sizeof logKey);
        {
            IBlob* blob = nullptr;
            ISC_QUAD id;
            // The blob is created and written first. createBlob fills id, and the row inserted
            // afterwards stores that id, not the bytes.
            blob = raw.att->createBlob(&status, tra, &id, 0, nullptr);
            // Pieces of 32768 bytes stay under Firebird's 65535-byte limit for one segment. The
            // 1000-firm file has 39460 bytes and goes in as 32768 and 6692.
            for (qsizetype at = 0; at < bytes.size(); at += 32768) {
                const unsigned n = unsigned(std::min<qsizetype>(32768, bytes.size() - at));
                blob->putSegment(&status, n, bytes.constData() + at);
            }
            // The blob must be closed before its id can be stored in a row.
            blob->close(&status);
            IStatement* files = raw.att->prepare(
                &status, tra, 0,
                "INSERT INTO TBL_FILES (TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILESIZE, TF_FILE) VALUES "
                "('IE_LOG_FILE', ?, 'firms.txt', ?, ?)",
                1, IStatement::PREPARE_PREFETCH_METADATA);
            IMessageMetadata* in = files->getInputMetadata(&status);
            // The buffer starts zeroed, and a zero indicator means not NULL, so the three values
            // below need no indicators of their own.
            std::vector<unsigned char> msg(in->getMessageLength(&status), 0);
            // Whole kilobytes, rounded down: 39460 bytes are stored as 38.
            const int size = int(bytes.size() / 1024);
            std::memcpy(msg.data() + in->getOffset(&status, 0), &logKey, sizeof logKey);
            std::memcpy(msg.data() + in->getOffset(&status, 1), &size, sizeof size);
            std::memcpy(msg.data() + in->getOffset(&status, 2), &id, sizeof id);
            files->execute(&status, tra, in, msg.data(), nullptr, nullptr);
            in->release();
            files->free(&status);
        }
        // Whether the firm is there already, by its code or its name, as any import of firms must ask.
        IStatement* look = raw.att->prepare(
            &status, tra, 0,
            "SELECT F_KEY_ID, IIF(F_B_CODE=?, 1, 0), IIF(F_SNAME=?, 1, 0) FROM FIRM WHERE (F_B_CODE=? OR F_SNAME=?) AND "
            "F_IS_DELETED IN (0)",
            1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* lookIn = look->getInputMetadata(&status);
        IMessageMetadata* lookOut = look->getOutputMetadata(&status);
        // Both buffers are allocated once and reused for every firm.
        std::vector<unsigned char> lookMsg(lookIn->getMessageLength(&status)), lookRow(lookOut->getMessageLength(&status));
        // Generator values are drawn one at a time, so each firm costs a round trip for its key
        // before its insert.
        IStatement* key = raw.att->prepare(&status, tra, 0, "SELECT GEN_ID(FIRM_KEY_GEN, 1) FROM RDB$DATABASE", 1,
                                           IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* keyMeta = key->getOutputMetadata(&status);
        std::vector<unsigned char> keyOut(keyMeta->getMessageLength(&status));
        IStatement* insert = raw.att->prepare(
            &status, tra, 0,
            "INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_RNAME, F_B_CODE, F_ADDR_CITY, F_IS_DELETED, F_USERNAME, "
            "F_CHNG_DDATE) VALUES (?, ?, ?, ?, ?, ?, 0, 'bench', ?)",
            1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* in = insert->getInputMetadata(&status);
        // One message buffer serves every insert. The loop sets all seven parameters for each
        // firm, so nothing is carried over from the row before.
        std::vector<unsigned char> msg(in->getMessageLength(&status));
        IStatement* journal = raw.att->prepare(
            &status, tra, 0,
            "INSERT INTO IE_LOG_DOC (IELD_LOG_FILE_ID, IELD_DOC_TABLE, IELD_DOC_ID, IELD_DOC_NOTES) VALUES (?, 'FIRM', ?, ?)",
            1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* jin = journal->getInputMetadata(&status);
        std::vector<unsigned char> jmsg(jin->getMessageLength(&status));
        int found = 0;
        for (const Encoded& f : firms) {
            // The statement has four placeholders in textual order: code and name in the select
            // list, then code and name again in the WHERE clause.
            raw.setText(lookIn, lookMsg, 0, f.code);
            raw.setText(lookIn, lookMsg, 1, f.name);
            raw.setText(lookIn, lookMsg, 2, f.code);
            raw.setText(lookIn, lookMsg, 3, f.name);
            IResultSet* seen = look->openCursor(&status, tra, lookIn, lookMsg.data(), lookOut, 0);
            while (seen->fetchNext(&status, lookRow.data()) == IStatus::RESULT_OK) ++found;
            // A statement can have one open cursor, so this one is closed before the next firm
            // reuses look.
            seen->close(&status);
            // The same key goes into the FIRM row and into the journal row that points to it.
            const qint64 k = raw.nextKey(key, tra, keyMeta, keyOut);
            raw.setInt(in, msg, 0, int(k));
            // Parameters 1 to 3 are the short name, F_LNAME and F_RNAME, and they take the same
            // text.
            raw.setText(in, msg, 1, f.name);
            raw.setText(in, msg, 2, f.name);
            raw.setText(in, msg, 3, f.name);
            raw.setText(in, msg, 4, f.code);
            raw.setText(in, msg, 5, f.city);
            {
                // The moment of the change, as the import stamps each firm.
                const QDateTime now = QDateTime::currentDateTime();
                ISC_TIMESTAMP stamp;
                IUtil* util = raw.master->getUtilInterface();
                stamp.timestamp_date = util->encodeDate(unsigned(now.date().year()), unsigned(now.date().month()),
                                                        unsigned(now.date().day()));
                // Firebird counts time in ten-thousandths of a second, hence the factor 10: 250 ms
                // become 2500.
                stamp.timestamp_time = util->encodeTime(unsigned(now.time().hour()), unsigned(now.time().minute()),
                                                        unsigned(now.time().second()), unsigned(now.time().msec()) * 10);
                std::memcpy(msg.data() + in->getOffset(&status, 6), &stamp, sizeof stamp);
                *reinterpret_cast<short*>(msg.data() + in->getNullOffset(&status, 6)) = 0;
            }
            insert->execute(&status, tra, in, msg.data(), nullptr, nullptr);
            raw.setInt(jin, jmsg, 0, logKey);
            raw.setInt(jin, jmsg, 1, int(k));
            raw.setText(jin, jmsg, 2, f.journal);
            journal->execute(&status, tra, jin, jmsg.data(), nullptr, nullptr);
        }
        tra->commit(&status);
        // A hit would mean the copy wasn't fresh and the rows measured weren't all new, so the
        // result is discarded.
        if (found != 0) state.SkipWithError("a firm was there before");
        lookOut->release();
        lookIn->release();
        look->free(&status);
        jin->release();
        journal->free(&status);
        in->release();
        insert->free(&status);
        keyMeta->release();
        key->free(&status);
        logMeta->release();
        logFile->free(&status);
    }
    setRowCounter(state);
}

} // namespace

// The raw floor is the same for both files: the rows' work in the database. Each size of
// each file is timed raw and ours, side by side.
static void registerImportBenchmarks()
{
    // Two files, three sizes and two variants give twelve benchmarks, with names such as
    // ImportFirmsDos1000/ours. kind reaches the benchmark as range(1). With Iterations(1) each
    // registered run does one whole import.
    for (const auto& [file, kind] : {std::pair{"ImportFirms", 0}, std::pair{"ImportFirmsDos", 1}})
        for (const int rows : {1000, 10000, 100000}) {
            const std::string name = file + std::to_string(rows);
            benchmark::RegisterBenchmark((name + "/raw").c_str(), BM_ImportFirms_raw)
                ->Args({rows, kind})->Unit(benchmark::kMillisecond)->Iterations(1);
            benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_ImportFirms_ours)
                ->Args({rows, kind})->Unit(benchmark::kMillisecond)->Iterations(1);
        }
}

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    initBenchEngine();
    benchDb();   // built before any timing
    // Benchmarks are registered at run time, so this must come before runBenchmarks.
    registerImportBenchmarks();
    try {
        // Firebird errors from the raw interface arrive as exceptions. They're caught here to be
        // turned into readable text before the program stops.
        return runBenchmarks(argc, argv);
    } catch (const Firebird::FbException& e) {
        char text[1024];
        fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        // The message goes through "%s" so that a percent sign in it isn't read as a format.
        qFatal("%s", text);
    }
}
