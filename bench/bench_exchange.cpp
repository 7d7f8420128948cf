// The document exporter at 1 000 contracts of three goods lines each, written by a text
// profile (a contract line and a goods line) into one file delivered to a folder and
// journaled, against the raw Firebird interface running the same source statements of the
// contracts (prepared once) for the same documents and decoding every value, in one run on
// one embedded database made from sql/ved.sql. The predecessor import's contract goods-lines
// step over 20 000 old lines (their contracts' keys translated through the key map), against
// prepared inserts of the same rows with keys from the same generator through the raw
// interface. The code page of a 100 000-line import file judged, against decoding it alone.
// And the import window writing 100 000 goods
// rows read from a dBASE file, against prepared inserts of the same rows (a key from the
// generator and the same columns each) through the raw interface, on a database of its own;
// and the window reading 1 000, 10 000 and 100 000 rows of a DOS text of the Ukrainian page
// through "OEM to WIN" (its page judged from its words), against cutting and decoding them alone.
// The whole import of the predecessor's database, made without an index, of 1 000 and of 10 000
// firms with their documents: the growth from one to the other ("PredecessorGrowth10x"), about
// 10 when the run's work grows as the old database does.
#include "BenchSupport.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/project/ProjectRules.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "exchange/export/ExportDocService.h"
#include "exchange/import/ImportDocService.h"
#include "exchange/import/ImportForm.h"
#include "exchange/import/PredecessorImport.h"
#include "exchange/manager/ManagerDialogs.h"
#include "platform/data/MemDataSet.h"
#include "platform/dbf/Dbf.h"
#include "framework/dm2/TD2.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePages.h"
#include "platform/settings/CommonFolders.h"
#include "support/PredecessorDb.h"
#include "reports/templates/TemplateFill.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <map>
#include <string>
#include <vector>

using namespace Firebird;

namespace {
// The fill block, the key list and the raw loop follow this constant, while the benchmark names
// carry 1000 as text.
constexpr int kContracts = 1000;

// Contracts have the keys 1 to kContracts, which is what keys lists and what the raw side counts
// through. The database is declared after dir, so it is destroyed before the temporary directory
// is removed.
struct ExchangeBenchDb {
    QTemporaryDir dir;
    QString path;
    QString out;
    db::Database database;
    QString keys;
    ExchangeBenchDb()
    {
        path = dir.path() + QStringLiteral("/exchange.fdb");
        out = dir.path() + QStringLiteral("/out");
        createVedDatabase(database, path, QStringLiteral(VEDARII_SQL_DIR));
        db::Transaction t(database, db::Transaction::writeParams());
        // Runs a statement in the one transaction of this constructor. Nothing is visible to the
        // raw side's own attachment until the commit at the end.
        const auto exec = [&](const QString& sql) { database.executeImmediate(t, sql); };
        exec(QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2024')"));
        exec(QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (11, 1, 'Наша фірма')"));
        exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'ТОВ \"Мрія\"')"));
        // A goods line's key is its contract's key times ten plus 1, 2 or 3. Contract 7 gets 71,
        // 72 and 73 and contract 8 starts at 81, so no two lines share a key.
        exec(QStringLiteral(
                 "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                 "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                 "WHILE (I <= %1) DO BEGIN "
                 "INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_F_ID, D_MF_ID, D_NOTES, D_ACTIVE, D_IS_DELETED, "
                 "D_IS_TEMPLATE, D_IS_OFFER, D_TOTAL) VALUES (:I, :I, '2024-03-05', 1, 11, 'Примітка', -1, 0, 0, 0, 1234.5); "
                 "INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_ID, TT_DOC_TABLE, TT_SNAME, TT_NUMBER, TT_PRICE0) "
                 "VALUES (:I * 10 + 1, :I, 'DOG', 'Болт', 2, 10.5); "
                 "INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_ID, TT_DOC_TABLE, TT_SNAME, TT_NUMBER, TT_PRICE0) "
                 "VALUES (:I * 10 + 2, :I, 'DOG', 'Гайка', 3, 1.25); "
                 "INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_ID, TT_DOC_TABLE, TT_SNAME, TT_NUMBER, TT_PRICE0) "
                 "VALUES (:I * 10 + 3, :I, 'DOG', 'Шайба', 5, 0.2); "
                 "I = I + 1; END END")
                 .arg(kContracts));
        // The profile's key is 1, the number passed to Export later. The delivery folder takes the
        // place of %1.
        exec(QStringLiteral(
                 "INSERT INTO EXP_CONF (EXP_KEY_ID, EXP_SNAME, EXP_PERIOD_ID, EXP_MASTER_DOC, EXP_TYPE, EXP_TEXT_HEADER, "
                 "EXP_TEXT_FOOTER, EXP_TEXT_END_CHAR, EXP_F_SUM_SEP, EXP_F_SUM_MULT, EXP_F_CODEPAGE, EXP_F_TRANSLIT, "
                 "EXP_F_DATE_FORMAT, EXP_F_DATE_SEP, EXP_F_BOOL_TRUE, EXP_F_BOOL_FALSE, EXP_R_SAVE_FILE, EXP_R_SAVE_FTP, "
                 "EXP_R_SAVE_EMAIL, EXP_R_PATH, EXP_R_FILENAME) VALUES (1, 'Договори', 1, 'DOG', 0, 'ПОЧАТОК', 'КІНЕЦЬ', "
                 "'CR LF', ',', 1, 'Win', 0, 'dd/mm/yyyy', '.', '-1', '0', -1, 0, 0, '%1', 'dogovory.txt')")
                 .arg(out));
        exec(QStringLiteral("INSERT INTO EXP_TEXT (EXPT_KEY_ID, EXPT_MASTER_ID, EXPT_INDEX, EXPT_SOURCE_ID, EXPT_ROW_TABLE_ID, "
                            "EXPT_TEXT, EXPT_TYPE) VALUES (1, 1, 0, 0, 0, 'Д;_D_NUMBER_;_D_DDATE_;_D_TOTAL_;_F_SNAME_', 0)"));
        exec(QStringLiteral("INSERT INTO EXP_TEXT (EXPT_KEY_ID, EXPT_MASTER_ID, EXPT_INDEX, EXPT_SOURCE_ID, EXPT_ROW_TABLE_ID, "
                            "EXPT_TEXT, EXPT_TYPE) VALUES (2, 1, 1, 2, 2, 'Т;_TT_SNAME_;_TT_NUMBER_;_TT_PRICE0_', 0)"));
        t.commit();
        // Becomes "1,2,3" and so on up to 1000, the form in which Export receives its documents.
        QStringList list;
        for (int k = 1; k <= kContracts; ++k) list << QString::number(k);
        keys = list.join(u',');
    }
};

ExchangeBenchDb& benchDb()
{
    static ExchangeBenchDb b;
    return b;
}

// --- ours: the exporter, file written, delivered and journaled ----------------------------

void BM_ExportText1000_ours(benchmark::State& state)
{
    auto& b = benchDb();
    db::Transaction read(b.database, db::Transaction::readParams());
    db::Transaction write(b.database, db::Transaction::writeParams());
    // The service is set up once, outside the timed loop, so a round measures the export alone.
    // SilentDlg is set because nobody is there to answer a dialog.
    exchange::TExportDocService service;
    service.SetConnection(b.database, read, write);
    service.UserName = QStringLiteral("bench");
    service.SilentDlg = true;
    service.TempFolder = b.dir.path() + QStringLiteral("/tmp");
    for (auto _ : state)
        if (!service.Export(1, b.keys)) state.SkipWithError("export refused");
}

// --- raw: the same source statements, prepared once, run for every contract ---------------

struct RawSource {
    // The struct does not free these three interfaces; RawExport does so in its destructor. The
    // buffers in and out are sized from inMeta and meta, so a buffer and its metadata must be
    // replaced together.
    IStatement* stmt = nullptr;
    IMessageMetadata* inMeta = nullptr;
    IMessageMetadata* meta = nullptr;
    std::vector<int> keyParams;   // positions of the parameter that takes the key
    std::vector<unsigned char> in, out;
};

// ":NAME" parameters as "?", with the positions of the one that carries the key.
std::string positional(const QString& sql, const QString& keyName, std::vector<int>& keyParams)
{
    // The text between two matches is copied and each match becomes one "?". The index counts all
    // parameters, so a key used twice gives two positions: "A=:X AND B=:Y OR C=:X" with the key x
    // becomes "A=? AND B=? OR C=?" and the positions 0 and 2. A colon followed by a letter inside
    // a string literal would be taken for a parameter too, so the SQL must have none.
    static const QRegularExpression param(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString out;
    qsizetype at = 0;
    int index = 0;
    for (auto it = param.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        out += sql.mid(at, m.capturedStart() - at) + QLatin1Char('?');
        if (m.captured(1).compare(keyName, Qt::CaseInsensitive) == 0) keyParams.push_back(index);
        ++index;
        at = m.capturedEnd();
    }
    out += sql.mid(at);
    return out.toStdString();
}

struct RawExport : RawAttachment {
    // One transaction for all the reads, started in the constructor and committed in the
    // destructor after the statements are freed.
    ITransaction* tra = nullptr;
    std::vector<RawSource> sources;
    RawExport() : RawAttachment(benchDb().path)
    {
        tra = start(false);
        // The order is fixed: run picks a source by its position here, and the benchmark passes 0
        // to 3.
        const std::pair<QString, QString> defs[] = {
            {sales::contract::ListSql({QStringLiteral("D_KEY_ID")}), QStringLiteral("D_KEY_ID")},
            {sales::project::ListSql({QStringLiteral("PK_KEY_ID")}), QStringLiteral("PK_KEY_ID")},
            {sales::contract::PrintSql(), QStringLiteral("D_KEY_ID")},
            {sales::contract::OrderPrintSql(), QStringLiteral("D_KEY_ID")}};
        for (const auto& [sql, key] : defs) {
            RawSource s;
            const std::string text = positional(sql, key, s.keyParams);
            s.stmt = att->prepare(&status, tra, 0, text.c_str(), 1, IStatement::PREPARE_PREFETCH_METADATA);
            // Every parameter as an integer: only the key is given, the others stay null.
            IMessageMetadata* given = s.stmt->getInputMetadata(&status);
            // The builder starts from the described parameters and turns each into a nullable
            // four-byte integer; the engine converts the value to the column's type. Offsets
            // change with the types, so from here on only inMeta describes the input message.
            IMetadataBuilder* builder = given->getBuilder(&status);
            for (unsigned i = 0; i < given->getCount(&status); ++i) {
                builder->setType(&status, i, SQL_LONG + 1);
                builder->setLength(&status, i, sizeof(int));
                builder->setScale(&status, i, 0);
            }
            s.inMeta = builder->getMetadata(&status);
            builder->release();
            given->release();
            s.in.assign(s.inMeta->getMessageLength(&status), 0);
            s.meta = s.stmt->getOutputMetadata(&status);
            s.out.assign(s.meta->getMessageLength(&status), 0);
            sources.push_back(std::move(s));
        }
    }
    ~RawExport()
    {
        // Metadata and statements go before the transaction. The base class is destroyed after
        // this body, so the attachment is still open while they are released.
        for (RawSource& s : sources) {
            s.meta->release();
            s.inMeta->release();
            s.stmt->free(&status);
        }
        tra->commit(&status);
    }
    // Runs one source for one key and returns a sum over the decoded values, so the decoding
    // cannot be dropped as unused. The number bound to the statement is value; key takes no part
    // in the query.
    qint64 run(int key, int source, int value)
    {
        RawSource& s = sources[size_t(source)];
        const unsigned n = s.inMeta->getCount(&status);
        // All parameters start as null (-1), then the key positions get the value and the flag 0.
        // With three parameters and the key at 0 and 2 the flags end as 0, -1, 0. The buffer is
        // reused, so this is repeated for each call.
        for (unsigned i = 0; i < n; ++i) *reinterpret_cast<short*>(s.in.data() + s.inMeta->getNullOffset(&status, i)) = -1;
        for (int p : s.keyParams) {
            std::memcpy(s.in.data() + s.inMeta->getOffset(&status, unsigned(p)), &value, sizeof value);
            *reinterpret_cast<short*>(s.in.data() + s.inMeta->getNullOffset(&status, unsigned(p))) = 0;
        }
        Q_UNUSED(key);
        IResultSet* rs = s.stmt->openCursor(&status, tra, s.inMeta, s.in.data(), s.meta, 0);
        const unsigned cols = s.meta->getCount(&status);
        IUtil* util = master->getUtilInterface();
        qint64 sum = 0;
        std::string text;
        while (rs->fetchNext(&status, s.out.data()) == IStatus::RESULT_OK) {
            const unsigned char* p = s.out.data();
            for (unsigned i = 0; i < cols; ++i) {
                // A non-zero flag means null, and the bytes of a null value carry no meaning.
                if (*reinterpret_cast<const short*>(p + s.meta->getNullOffset(&status, i))) continue;
                const unsigned off = s.meta->getOffset(&status, i);
                // The lowest bit of the type is the nullable mark; with it cleared one case covers
                // both forms. Values are copied out with memcpy at the width the type has in the
                // message.
                switch (s.meta->getType(&status, i) & ~1u) {
                case SQL_VARYING: {
                    unsigned short len;
                    std::memcpy(&len, p + off, 2);
                    text.assign(reinterpret_cast<const char*>(p + off + 2), len);
                    sum += qint64(text.size());
                    break;
                }
                case SQL_LONG: { int v; std::memcpy(&v, p + off, 4); sum += v; break; }
                case SQL_SHORT: { short v; std::memcpy(&v, p + off, 2); sum += v; break; }
                case SQL_DOUBLE: { double v; std::memcpy(&v, p + off, 8); sum += qint64(v); break; }
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP ts;
                    std::memcpy(&ts, p + off, sizeof ts);
                    unsigned y, m, d;
                    util->decodeDate(ts.timestamp_date, &y, &m, &d);
                    sum += y + m + d;
                    break;
                }
                // Columns of other types add nothing to the sum.
                default: break;
                }
            }
        }
        rs->close(&status);
        return sum;
    }
};

void BM_ExportText1000_raw(benchmark::State& state)
{
    RawExport raw;
    for (auto _ : state) {
        qint64 sum = 0;
        // Four cursors are opened per contract, 4000 in a round. Their statements were prepared in
        // the constructor, before the timing.
        for (int k = 1; k <= kContracts; ++k) {
            sum += raw.run(k, 0, k);
            sum += raw.run(k, 1, 0);   // no project
            sum += raw.run(k, 2, k);
            sum += raw.run(k, 3, k);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The import's text reader cutting 100 000 contract records (number, date, amount) into
// the contract target, without the database, against splitting the same text at its end
// characters with no layout.
constexpr int kImportRecords = 100000;

const QString& importText()
{
    // Built once and shared by both text benchmarks, which ask for it before their timed loops.
    // The first record is "1", the date and "1 234,50", parted by tabs and closed by a line end.
    static const QString text = [] {
        QString t;
        for (int i = 0; i < kImportRecords; ++i)
            t += QString::number(i + 1) + QStringLiteral("\t05.03.2024\t1 234,50\r\n");
        return t;
    }();
    return text;
}

void BM_ImportTextRead100k_raw(benchmark::State& state)
{
    const QString& text = importText();
    const QString tab = QStringLiteral("\t"), end = QStringLiteral("\r\n");
    for (auto _ : state) {
        qsizetype pos = 0, values = 0;
        // In the first record pos moves from 0 to 2, 13 and 23, and the three values add 1 + 10 +
        // 8 = 19 characters. The text ends with a complete record, so indexOf finds each
        // separator; a text cut short would give -1 here.
        while (pos < text.size()) {
            for (const QString* sep : {&tab, &tab, &end}) {
                const qsizetype at = text.indexOf(*sep, pos);
                const QString value = text.mid(pos, at - pos);
                values += value.size();
                pos = at + sep->size();
            }
        }
        benchmark::DoNotOptimize(values);
    }
}

void BM_ImportTextRead100k_ours(benchmark::State& state)
{
    const QString& text = importText();
    exchange::ImportTarget target;
    target.columns = {QStringLiteral("D_NUMBER"), QStringLiteral("D_DDATE"), QStringLiteral("D_SUM1")};
    // The types decide how a value's text is converted, so the columns and the types must name the
    // same fields.
    target.types = {{QStringLiteral("D_NUMBER"), db::FieldType::String},
                    {QStringLiteral("D_DDATE"), db::FieldType::Date},
                    {QStringLiteral("D_SUM1"), db::FieldType::Double}};
    const QVariantMap conf{{QStringLiteral("IMP_F_SUM_SEP"), QStringLiteral(",")}, {QStringLiteral("IMP_F_SUM_MULT"), 1.0},
                           {QStringLiteral("IMP_F_CODEPAGE"), QStringLiteral("Win")},
                           {QStringLiteral("IMP_F_DATE_FORMAT"), QStringLiteral("dd/mm/yyyy")},
                           {QStringLiteral("IMP_F_DATE_SEP"), QStringLiteral(".")}};
    // Builds one layout row. The column is wrapped in underscores, so D_NUMBER becomes
    // "_D_NUMBER_", and the end characters say where its value stops in the text.
    const auto field = [](int index, const char* column, const char* end, int rowTable) {
        QVariantMap f{{QStringLiteral("IMPT_INDEX"), index}, {QStringLiteral("IMPT_TYPE"), 0},
                      {QStringLiteral("IMPT_END_CHAR"), QString::fromLatin1(end)}, {QStringLiteral("IMPT_SOURCE_ID"), 0},
                      {QStringLiteral("IMPT_TEXT"), QStringLiteral("_%1_").arg(QString::fromLatin1(column))}};
        // A negative rowTable leaves the key out of the map altogether. In the layout below only
        // the first field of the record carries it.
        if (rowTable >= 0) f.insert(QStringLiteral("IMPT_ROW_TABLE_ID"), rowTable);
        return f;
    };
    const QList<QVariantMap> layout{field(0, "D_NUMBER", "\t", 0), field(1, "D_DDATE", "\t", -1),
                                    field(2, "D_SUM1", "\r\n", -1)};
    for (auto _ : state) {
        // Each round starts from a fresh copy of the empty target, so nothing is carried over from
        // the round before.
        exchange::ImportTargets targets{target};
        int records = 0;
        exchange::TImportDocService::ReadText(text, conf, layout, targets, [&](int) {
            ++records;
            // The rows are dropped after each record, which keeps the target from growing to 100
            // 000 rows and leaves the reading as the thing measured.
            targets[0].rows.clear();
        });
        benchmark::DoNotOptimize(records);
    }
}

// --- the import window: 100 000 goods rows ----------------------------------------------------

constexpr int kGoodsRows = 100000;

// Holds both ends of the goods import: the dBASE file it reads and the database it writes to. The
// keys 1 and 11 of the period and the own firm are used again by both benchmarks.
struct WizardBenchDb {
    QTemporaryDir dir;
    QString path;
    QString dbf;
    db::Database database;
    WizardBenchDb()
    {
        path = dir.path() + QStringLiteral("/wizard.fdb");
        dbf = dir.path() + QStringLiteral("/goods.dbf");
        createVedDatabase(database, path, QStringLiteral(VEDARII_SQL_DIR));
        db::Transaction t(database, db::Transaction::writeParams());
        database.executeImmediate(t, QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2024')"));
        database.executeImmediate(t, QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME, "
                                                    "M_TOVAR_CURRENCY) VALUES (11, 1, 'Наша фірма', 'грн')"));
        t.commit();
        platform::dbf::DbfWriter w(dbf, platform::dbf::Level::IV,
                                   {platform::dbf::StandardField(QStringLiteral("NAME"), 'C', 60),
                                    platform::dbf::StandardField(QStringLiteral("PRICE"), 'C', 12),
                                    platform::dbf::StandardField(QStringLiteral("UNIT"), 'C', 10)},
                                   platform::CodePage::Ansi);
        // Prices are text with a decimal comma and repeat after 1000 rows: row 1234 gets "234,25".
        // The longest name, with the number 100000, has 18 characters and fits the field of 60.
        for (int i = 1; i <= kGoodsRows; ++i)
            w.appendRecord({QStringLiteral("Товар номер %1").arg(i), QStringLiteral("%1,25").arg(i % 1000),
                            QStringLiteral("шт")});
        // Closed here so that the file is complete before a benchmark reads it.
        w.close();
    }
    void clearGoods()
    {
        // The delete is committed through this object's own connection, so the next round finds
        // the table empty whichever connection it uses. The key generator is not set back, so new
        // rows go on with higher keys.
        db::Transaction t(database, db::Transaction::writeParams());
        database.executeImmediate(t, QStringLiteral("DELETE FROM TOVAR"));
        t.commit();
    }
};

WizardBenchDb& wizardDb()
{
    static WizardBenchDb b;
    return b;
}

void BM_WizardGoods100k_ours(benchmark::State& state)
{
    auto& b = wizardDb();
    TD1 td1;
    db::ConnectParams params;
    params.database = b.path;
    td1.OpenConnection(params);
    D1 = &td1;
    // Answers Yes where the message offers it and OK otherwise, so that no message waits for a
    // user during the run.
    core::setMessageAnswerer([](const core::MessageRequest& r) { return r.buttons & core::mbYes ? int(core::mrYes) : int(core::mrOk); });
    // The import button takes its file from here instead of opening a file dialog.
    exchange::SetFileChooser([&b](const QString&, const QString&, bool, const QString&) { return b.dbf; });
    core::SettingsList settings;
    settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("11"));
    {
        // The form lives in its own block so that it is destroyed before the chooser, the answerer
        // and the connection are taken away below.
        exchange::TImportForm form;
        form.Setup(QStringLiteral("Імпорт (період): 1"), QStringLiteral("Імпорт (період)"), settings);
        form.findChild<QPushButton*>(QStringLiteral("ImportTovarBtn"))->click();
        form.findChild<QCheckBox*>(QStringLiteral("DontApplyFirstLine"))->setChecked(false);
        QTableWidget* grid = form.MappingGrid();
        const QStringList captions = {QStringLiteral("Коротка назва"), QStringLiteral("Ціна 1"), QStringLiteral("Од.вим.")};
        // Column 1 names the target field for each file column, in the order NAME, PRICE, UNIT.
        // For rows past the third, value() returns an empty string instead of reading out of
        // range.
        for (int r = 0; r < grid->rowCount(); ++r) grid->setItem(r, 1, new QTableWidgetItem(captions.value(r)));
        // The click has already read the file, so the reading is outside the timing and a short
        // file is reported before any round starts.
        if (form.ImportTable().recordCount() != kGoodsRows) state.SkipWithError("the file was not read");
        for (auto _ : state) {
            state.PauseTiming();
            // The window's connection is closed while the table is emptied through the other one,
            // so none of its transactions stays open across the delete. Clearing and reconnecting
            // are not timed.
            td1.CloseConnection();
            b.clearGoods();
            td1.OpenConnection(params);
            state.ResumeTiming();
            form.ApplyImport();
        }
    }
    exchange::SetFileChooser({});
    core::setMessageAnswerer({});
    // Reset before td1 goes out of scope, so that no pointer to a destroyed object is left behind.
    D1 = nullptr;
}

// --- the import window: a DOS text of the Ukrainian page through "OEM to WIN" ---------------

// A firms file of CP1125 with a caption line, rows tab-separated, its page judged from its words.
QString wizardDosFile(int rows)
{
    // Kept for the whole process, so a file of a given size is written once and then shared by the
    // raw and the window benchmark.
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/firms%1.txt").arg(rows);
    if (!QFile::exists(path)) {
        QString text = QStringLiteral("Назва\tКод\tАдреса\r\n");
        // The first arg fills both places of %1 and the second fills %2, so row 1 gets the code
        // 3000000001. That is more than a 32-bit int can hold, hence the LL.
        for (int i = 1; i <= rows; ++i)
            text += QStringLiteral("ФОП Іваненко Ігор %1\t%2\tРівне, вул. Ґрунтова, %1\r\n").arg(i).arg(3000000000LL + i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(platform::EncodeText(text, platform::CodePage::OemUkrainian));
    }
    return path;
}

void BM_WizardDosRead_ours(benchmark::State& state)
{
    // The row count comes from the Arg given at registration in main.
    const int rows = int(state.range(0));
    const QString path = wizardDosFile(rows);
    TD1 td1;
    db::ConnectParams params;
    params.database = wizardDb().path;
    td1.OpenConnection(params);
    D1 = &td1;
    core::setMessageAnswerer([](const core::MessageRequest& r) { return r.buttons & core::mbYes ? int(core::mrYes) : int(core::mrOk); });
    exchange::SetFileChooser([&path](const QString&, const QString&, bool, const QString&) { return path; });
    {
        exchange::TImportForm form;
        core::SettingsList settings;
        settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("11"));
        form.Setup(QStringLiteral("Імпорт (період): 1"), QStringLiteral("Імпорт (період)"), settings);
        for (auto _ : state) {
            // Chosen again before each click, so a round does not depend on what the previous one
            // left in the box.
            form.findChild<QComboBox*>(QStringLiteral("CodingCB"))->setCurrentIndex(1);
            form.findChild<QPushButton*>(QStringLiteral("ImportFirmsBtn"))->click();
            // The caption line counts as a record here: a file of 1000 rows has to give 1001.
            if (form.ImportTable().recordCount() != rows + 1) state.SkipWithError("the file was not read");
        }
    }
    // The chooser holds a reference to the local path, so it must be taken away before this
    // function returns.
    exchange::SetFileChooser({});
    core::setMessageAnswerer({});
    D1 = nullptr;
}

// The floor: the file's bytes cut into lines and values and decoded in CP1125.
void BM_WizardDosRead_raw(benchmark::State& state)
{
    const QString path = wizardDosFile(int(state.range(0)));
    for (auto _ : state) {
        // Opening and reading the file are inside the timing, as they are when the window's button
        // is clicked.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        QList<QStringList> table;
        // Cutting bytes before decoding works because CP1125 uses one byte per character and keeps
        // the ASCII codes of tab and line feed. trimmed() takes off the carriage return. The final
        // line feed leaves an empty piece at the end, so the table has one more entry than the
        // file has lines.
        for (const QByteArray& line : bytes.split('\n')) {
            QStringList values;
            for (const QByteArray& value : line.trimmed().split('\t'))
                values << platform::DecodeText(value, platform::CodePage::OemUkrainian);
            table << values;
        }
        benchmark::DoNotOptimize(table);
    }
}

struct RawGoodsInsert : RawAttachment {
    // Getting the path from wizardDb makes sure that the database exists before the base class
    // attaches.
    RawGoodsInsert() : RawAttachment(wizardDb().path) {}
};

void BM_WizardGoods100k_raw(benchmark::State& state)
{
    auto& b = wizardDb();
    // The rows as the file gives them, read before the timing.
    const platform::dbf::DbfTable table = platform::dbf::ReadDbf(b.dbf);
    for (auto _ : state) {
        state.PauseTiming();
        b.clearGoods();
        state.ResumeTiming();
        // Attaching and preparing are inside the timing. The object is local to the round, so its
        // attachment is gone when the next round clears the table.
        RawGoodsInsert raw;
        auto& status = raw.status;
        ITransaction* tra = raw.start(true);
        // RDB$DATABASE has exactly one row, so each opening of this cursor advances the generator
        // by one and returns one key.
        IStatement* key = raw.att->prepare(&status, tra, 0, "SELECT GEN_ID(TOVAR_KEY_GEN, 1) FROM RDB$DATABASE", 1,
                                           IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* keyMeta = key->getOutputMetadata(&status);
        std::vector<unsigned char> keyOut(keyMeta->getMessageLength(&status));
        IStatement* insert = raw.att->prepare(
            &status, tra, 0,
            "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PRICE1, TV_UNIT, TV_MF_ID, TV_PERIOD_ID, TV_CURRENCY, "
            "TV_USERNAME) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* in = insert->getInputMetadata(&status);
        std::vector<unsigned char> msg(in->getMessageLength(&status));
        // Writes the two-byte length, then the bytes, then the flag 0 for not null. There is no
        // check against the column's width, so callers must pass texts that fit.
        auto setText = [&](unsigned i, const QByteArray& bytes) {
            const unsigned short n = static_cast<unsigned short>(bytes.size());
            std::memcpy(msg.data() + in->getOffset(&status, i), &n, 2);
            std::memcpy(msg.data() + in->getOffset(&status, i) + 2, bytes.constData(), n);
            *reinterpret_cast<short*>(msg.data() + in->getNullOffset(&status, i)) = 0;
        };
        auto setInt = [&](unsigned i, int v) {
            std::memcpy(msg.data() + in->getOffset(&status, i), &v, sizeof v);
            *reinterpret_cast<short*>(msg.data() + in->getNullOffset(&status, i)) = 0;
        };
        int count = 0;
        for (const QVariantList& record : table.records) {
            // A cursor per row, because each row needs its own key; the statement and its output
            // buffer are reused.
            IResultSet* rs = key->openCursor(&status, tra, nullptr, nullptr, keyMeta, 0);
            rs->fetchNext(&status, keyOut.data());
            rs->close(&status);
            qint64 k = 0;
            if (keyMeta->getLength(&status, 0) == 8) std::memcpy(&k, keyOut.data() + keyMeta->getOffset(&status, 0), 8);
            else if (keyMeta->getType(&status, 0) >= SQL_DOUBLE && keyMeta->getType(&status, 0) <= SQL_DOUBLE + 1) {
                double v;
                std::memcpy(&v, keyOut.data() + keyMeta->getOffset(&status, 0), 8);
                k = qint64(v);
            } else {
                int v;
                std::memcpy(&v, keyOut.data() + keyMeta->getOffset(&status, 0), 4);
                k = v;
            }
            setInt(0, int(k));
            setText(1, platform::EncodeText(record[0].toString(), platform::CodePage::Ansi));
            const double price = record[1].toString().replace(u',', u'.').toDouble();
            std::memcpy(msg.data() + in->getOffset(&status, 2), &price, sizeof price);
            *reinterpret_cast<short*>(msg.data() + in->getNullOffset(&status, 2)) = 0;
            setText(3, platform::EncodeText(record[2].toString(), platform::CodePage::Ansi));
            // The own firm 11 and the period 1 are the rows WizardBenchDb inserted.
            setInt(4, 11);
            setInt(5, 1);
            setText(6, platform::EncodeText(QStringLiteral("грн"), platform::CodePage::Ansi));
            setText(7, QByteArrayLiteral("bench"));
            insert->execute(&status, tra, in, msg.data(), nullptr, nullptr);
            // Commits after every 100 rows, 1000 times in all. The retaining form keeps the
            // transaction and its handle, so the prepared statements go on working without a new
            // start.
            if (++count % 100 == 0) tra->commitRetaining(&status);
        }
        tra->commit(&status);
        in->release();
        insert->free(&status);
        keyMeta->release();
        key->free(&status);
    }
}

// --- the predecessor's database: 20 000 contract goods lines ----------------------------------

constexpr int kOldContracts = 1000;
// Spread evenly over the contracts, 20000 / 1000 = 20 lines for each.
constexpr int kOldLines = 20000;

// The constructor leaves both databases closed. A round opens what it needs and must close it
// again, because clearLines opens the new database itself.
struct PredecessorBenchDb {
    QTemporaryDir dir;
    QString path;
    QString oldPath;
    db::Database database;
    db::Database old;
    PredecessorBenchDb()
    {
        path = dir.path() + QStringLiteral("/predecessor.fdb");
        oldPath = dir.path() + QStringLiteral("/ved.gdb");
        createVedDatabase(database, path, QStringLiteral(VEDARII_SQL_DIR));
        {
            db::Transaction t(database, db::Transaction::writeParams());
            database.executeImmediate(t, QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2024')"));
            t.commit();
        }
        database.close();
        db::ConnectParams p;
        p.database = oldPath;
        old.create(p);
        {
            db::Transaction t(old, db::Transaction::writeParams());
            // The contracts' own firm and counterparty: a contract of neither is not copied.
            old.executeImmediate(t, QStringLiteral("CREATE TABLE MY_FIRM (M_KEY_ID INTEGER, M_SNAME VARCHAR(250))"));
            old.executeImmediate(t, QStringLiteral("CREATE TABLE FIRM (F_KEY_ID INTEGER, F_SNAME VARCHAR(250))"));
            old.executeImmediate(t, QStringLiteral("CREATE TABLE DOG (D_KEY_ID INTEGER, D_NUMBER VARCHAR(50), "
                                                   "D_DDATE TIMESTAMP, D_TOTAL DOUBLE PRECISION, D_ACTIVE SMALLINT, "
                                                   "D_MY_COMP INTEGER, D_COMP_ID INTEGER)"));
            old.executeImmediate(t, QStringLiteral("CREATE TABLE DOG_T (DT_KEY_ID INTEGER, DT_DOG INTEGER, DT_SNAME "
                                                   "VARCHAR(250), DT_LNAME VARCHAR(500), DT_UNIT VARCHAR(50), DT_PRICE "
                                                   "DOUBLE PRECISION, DT_NUMBER DOUBLE PRECISION, DT_TOTAL DOUBLE "
                                                   "PRECISION)"));
            // The tables are committed before any row goes in, since Firebird needs new tables
            // committed before other statements can use them. The rows follow in a second
            // transaction.
            t.commit();
        }
        db::Transaction t(old, db::Transaction::writeParams());
        old.executeImmediate(t, QStringLiteral("INSERT INTO MY_FIRM VALUES (1, 'Моя фірма')"));
        old.executeImmediate(t, QStringLiteral("INSERT INTO FIRM VALUES (1, 'Клієнт')"));
        old.executeImmediate(t, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                               "INSERT INTO DOG VALUES (:I, 'Д-' || :I, '2020-03-05', 100, 1, 1, 1); "
                                               "I = I + 1; END END")
                                    .arg(kOldContracts));
        old.executeImmediate(t, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                               "INSERT INTO DOG_T VALUES (:I, MOD(:I, %2) + 1, 'Товар ' || MOD(:I, 300), "
                                               "'Товар повністю ' || MOD(:I, 300), 'шт', 10.5, 2, 21); "
                                               "I = I + 1; END END")
                                    .arg(kOldLines)
                                    .arg(kOldContracts));
        t.commit();
        old.close();
    }
    // Expects the database to be closed and closes it again. Lines go first, then the contracts
    // they hang on, then the two firms. The firms are found by name, so these texts must match the
    // ones put into the old database, or copies would pile up from round to round.
    void clearLines()
    {
        database.open();
        db::Transaction t(database, db::Transaction::writeParams());
        database.executeImmediate(t, QStringLiteral("DELETE FROM DOC_TOVAR"));
        database.executeImmediate(t, QStringLiteral("DELETE FROM DOG"));
        database.executeImmediate(t, QStringLiteral("DELETE FROM MY_FIRM WHERE M_SNAME = 'Моя фірма'"));
        database.executeImmediate(t, QStringLiteral("DELETE FROM FIRM WHERE F_SNAME = 'Клієнт'"));
        t.commit();
        database.close();
    }
};

PredecessorBenchDb& predecessorDb()
{
    static PredecessorBenchDb b;
    return b;
}

void BM_PredecessorLines20k_ours(benchmark::State& state)
{
    auto& b = predecessorDb();
    TD1 td1;
    db::ConnectParams params;
    params.database = b.path;
    core::SettingsList settings;
    settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    for (auto _ : state) {
        // All but the one step under test runs with the timer stopped: clearing, opening both
        // databases and copying what the lines depend on.
        state.PauseTiming();
        b.clearLines();
        td1.OpenConnection(params);
        D1 = &td1;
        db::ConnectParams oldParams;
        oldParams.database = b.oldPath;
        b.old.setParams(oldParams);
        b.old.open();
        // One object runs all four steps, so that the last one can use the contract keys the
        // earlier ones set up.
        exchange::PredecessorImport run(settings);
        run.CopyStep(b.old, 4);    // the counterparty
        run.CopyStep(b.old, 10);   // the own firm
        run.CopyStep(b.old, 14);   // the contracts whose keys the lines take
        state.ResumeTiming();
        run.CopyStep(b.old, 15);
        state.PauseTiming();
        {
            auto q = td1.NewQuery();
            // The join counts only lines whose document is an existing contract. A line with a
            // wrongly translated key drops out, and the number falls short of 20000.
            q->setSql(QStringLiteral("select count(*) from DOC_TOVAR t join DOG d on d.D_KEY_ID = t.TT_DOC_ID"));
            q->open();
            if (q->field(0).asInteger() != kOldLines) state.SkipWithError("the lines did not find their contracts");
            q->close();
        }
        // Both connections are closed before the next round, whose clearLines opens the new
        // database again.
        b.old.close();
        td1.CloseConnection();
        D1 = nullptr;
        state.ResumeTiming();
    }
}

// --- the predecessor's database of no index: its whole import at 1 000 and 10 000 firms --------

struct PredecessorScaleDb {
    QTemporaryDir dir;
    QString empty;                 // the new database before a run, copied for each one
    QString work;
    std::map<int, QString> old;    // by firms
    PredecessorScaleDb()
    {
        // The new database is filled once with what a run needs, the period 1 and the user 5, and
        // is never imported into itself.
        empty = dir.path() + QStringLiteral("/empty.fdb");
        work = dir.path() + QStringLiteral("/work.fdb");
        db::Database database;
        createVedDatabase(database, empty, QStringLiteral(VEDARII_SQL_DIR));
        {
            db::Transaction t(database, db::Transaction::writeParams());
            database.executeImmediate(t, QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2024')"));
            database.executeImmediate(t, QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_LOGIN, U_ADMIN) VALUES "
                                                        "(5, 'Оксана Коваль', 'Оксана', -1)"));
            t.commit();
        }
        // Closed so that the file on disk is complete when the rounds copy it.
        database.close();
        // The benchmark looks up its file by the number of firms, so the sizes registered in main
        // must be among these.
        for (const int firms : {1000, 10000}) {
            old[firms] = dir.path() + QStringLiteral("/ved-%1.gdb").arg(firms);
            testsupport::MakePredecessorDatabaseOfFirms(old[firms], firms);
        }
    }
};

PredecessorScaleDb& predecessorScaleDb()
{
    static PredecessorScaleDb b;
    return b;
}

// The run as the import window makes it: the private copy of the file, every step with the
// documents, the payments brought up to date, the run recorded.
void BM_PredecessorNoIndex(benchmark::State& state)
{
    auto& b = predecessorScaleDb();
    const int firms = int(state.range(0));
    TD1 td1;
    db::ConnectParams params;
    params.database = b.work;
    core::SettingsList settings;
    settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("5"));
    QStringList shown;
    // Collects each message instead of showing it. A run without trouble shows none, so the check
    // below treats any collected text as a failure and adds it to the error.
    core::setMessageAnswerer([&shown](const core::MessageRequest& r) {
        shown << r.text;
        return int(core::mrOk);
    });
    for (auto _ : state) {
        state.PauseTiming();
        // Every round needs an untouched database. QFile::copy does not overwrite an existing
        // file, so the previous copy is removed first.
        QFile::remove(b.work);
        if (!QFile::copy(b.empty, b.work)) state.SkipWithError("the new database could not be copied");
        td1.OpenConnection(params);
        D1 = &td1;
        td1.LoadUserRights(5);
        state.ResumeTiming();
        {
            // The import object is destroyed at the end of this block, while the timer runs, so
            // its clean-up belongs to the measured time.
            exchange::PredecessorImport run(settings);
            run.Open(b.old.at(firms));
            run.Run(true, b.old.at(firms));
        }
        state.PauseTiming();
        {
            auto q = td1.NewQuery();
            q->setSql(QStringLiteral("select (select count(*) from SCHET), (select count(*) from DOC_TOVAR) from "
                                     "RDB$DATABASE"));
            q->open();
            // Each firm brings 3 invoices and 14 goods lines, so 1000 firms must give 3000 and
            // 14000. Both numbers depend on what the test database puts in per firm.
            if (q->field(0).asInteger() != 3 * firms || q->field(1).asInteger() != 14 * firms || !shown.isEmpty())
                state.SkipWithError(("not every invoice or line came in: " + shown.join(u'\n')).toStdString().c_str());
            q->close();
        }
        // The connection must be closed here, since the next round deletes and replaces the file.
        td1.CloseConnection();
        D1 = nullptr;
        state.ResumeTiming();
    }
    core::setMessageAnswerer({});
}

// One goods line held in memory between the untimed reading and the timed insert. The texts are
// already bytes in the ANSI page, so the insert only copies them.
struct OldLine {
    int doc;
    QByteArray sname, lname, unit;
    double price, number, total;
};

void BM_PredecessorLines20k_raw(benchmark::State& state)
{
    auto& b = predecessorDb();
    for (auto _ : state) {
        state.PauseTiming();
        b.clearLines();
        // The rows as the old database gives them, with their contracts' new keys, before the timing.
        std::vector<OldLine> lines;
        lines.reserve(kOldLines);
        {
            db::ConnectParams oldParams;
            oldParams.database = b.oldPath;
            b.old.setParams(oldParams);
            b.old.open();
            db::Transaction t(b.old, db::Transaction::readParams());
            t.start();
            db::Query q(b.old, t);
            q.setSql(QStringLiteral("select DT_DOG, DT_SNAME, DT_LNAME, DT_UNIT, DT_PRICE, DT_NUMBER, DT_TOTAL from DOG_T"));
            for (q.open(); !q.eof(); q.next())
                lines.push_back({q.field(0).asInteger(),
                                 platform::EncodeText(q.field(1).asString(), platform::CodePage::Ansi),
                                 platform::EncodeText(q.field(2).asString(), platform::CodePage::Ansi),
                                 platform::EncodeText(q.field(3).asString(), platform::CodePage::Ansi),
                                 q.field(4).asFloat(), q.field(5).asFloat(), q.field(6).asFloat()});
            q.close();
            t.commit();
            b.old.close();
        }
        state.ResumeTiming();
        // The timer is running again from here, so attaching and preparing count towards the
        // result. clearLines has already closed the other connection to this file.
        RawAttachment raw(b.path);
        auto& status = raw.status;
        ITransaction* tra = raw.start(true);
        IStatement* key = raw.att->prepare(&status, tra, 0, "SELECT GEN_ID(DOC_TOVAR_KEY_GEN, 1) FROM RDB$DATABASE", 1,
                                           IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* keyMeta = key->getOutputMetadata(&status);
        std::vector<unsigned char> keyOut(keyMeta->getMessageLength(&status));
        IStatement* insert = raw.att->prepare(
            &status, tra, 0,
            "INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_ID, TT_DOC_TABLE, TT_SNAME, TT_LNAME, TT_UNIT, TT_PRICE0, "
            "TT_NUMBER, TT_TOTAL, TT_TOVAR_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* in = insert->getInputMetadata(&status);
        std::vector<unsigned char> msg(in->getMessageLength(&status));
        auto setText = [&](unsigned i, const QByteArray& bytes) {
            const unsigned short n = static_cast<unsigned short>(bytes.size());
            std::memcpy(msg.data() + in->getOffset(&status, i), &n, 2);
            std::memcpy(msg.data() + in->getOffset(&status, i) + 2, bytes.constData(), n);
            *reinterpret_cast<short*>(msg.data() + in->getNullOffset(&status, i)) = 0;
        };
        auto setInt = [&](unsigned i, int v) {
            std::memcpy(msg.data() + in->getOffset(&status, i), &v, sizeof v);
            *reinterpret_cast<short*>(msg.data() + in->getNullOffset(&status, i)) = 0;
        };
        auto setDouble = [&](unsigned i, double v) {
            std::memcpy(msg.data() + in->getOffset(&status, i), &v, sizeof v);
            *reinterpret_cast<short*>(msg.data() + in->getNullOffset(&status, i)) = 0;
        };
        for (const OldLine& line : lines) {
            IResultSet* rs = key->openCursor(&status, tra, nullptr, nullptr, keyMeta, 0);
            rs->fetchNext(&status, keyOut.data());
            rs->close(&status);
            double k = 0;
            // The key's type depends on how the engine describes the generator's value. A double
            // is copied directly. An integer of four or eight bytes is copied into a zeroed 64-bit
            // variable, which gives the right number on a little-endian machine and for positive
            // keys, and is then converted.
            if (keyMeta->getType(&status, 0) >= SQL_DOUBLE && keyMeta->getType(&status, 0) <= SQL_DOUBLE + 1)
                std::memcpy(&k, keyOut.data() + keyMeta->getOffset(&status, 0), 8);
            else {
                qint64 v = 0;
                std::memcpy(&v, keyOut.data() + keyMeta->getOffset(&status, 0), keyMeta->getLength(&status, 0));
                k = double(v);
            }
            setInt(0, int(k));
            setInt(1, line.doc);
            setText(2, QByteArrayLiteral("DOG"));
            setText(3, line.sname);
            setText(4, line.lname);
            setText(5, line.unit);
            setDouble(6, line.price);
            setDouble(7, line.number);
            setDouble(8, line.total);
            setInt(9, 0);
            insert->execute(&status, tra, in, msg.data(), nullptr, nullptr);
        }
        // All 20000 lines go in under one transaction, unlike the goods insert, which commits
        // after every 100 rows.
        tra->commit(&status);
        in->release();
        insert->free(&status);
        keyMeta->release();
        key->free(&status);
    }
}

// --- the code page of an import file: 100 000 lines of firms and goods ---------------------------

// A file as a Windows program writes it: CP1251 names, brands with their signs, codes.
const QByteArray& codePageFile()
{
    static const QByteArray bytes = [] {
        const char* const names[] = {"ТОВ «Соняшник»", "ФОП Шевченко Тарас Григорович", "Microsoft® Ukraine LLC",
                                     "ручка кулькова, синя", "Intel® Core™ i5-12400", "ПрАТ «Київстар»",
                                     "цукор білий, 1 кг", "Приватне підприємство «Ґанок»"};
        QString t;
        // The eight names take turns, 12500 times each, and the 8 must stay equal to the length of
        // the array. The codes run from 30000000 to 30099999, eight digits throughout.
        for (int i = 0; i < kImportRecords; ++i)
            t += QString::fromUtf8(names[i % 8]) + QStringLiteral("\t%1\r\n").arg(30000000 + i);
        return platform::EncodeText(t, platform::CodePage::Ansi);
    }();
    return bytes;
}

// The floor: the bytes decoded in the profile's page, nothing judged.
void BM_ImportCodePage100k_raw(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(platform::DecodeText(codePageFile(), platform::CodePage::Ansi));
}

// The file's text as the importer takes it: its page judged whole and line by line, then decoded.
void BM_ImportCodePage100k_ours(benchmark::State& state)
{
    // The profile names the Windows page, the same page in which the file was encoded.
    const QVariantMap conf{{QStringLiteral("IMP_F_CODEPAGE"), QStringLiteral("Win")}};
    for (auto _ : state) benchmark::DoNotOptimize(exchange::TImportDocService::FileText(codePageFile(), conf));
}

} // namespace

// A fixed count of one iteration keeps the library from calling the function repeatedly to find a
// count of its own, which would repeat the costly preparation as well.
BENCHMARK(BM_PredecessorLines20k_raw)->Name("PredecessorLines20k/raw")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PredecessorLines20k_ours)->Name("PredecessorLines20k/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WizardGoods100k_raw)->Name("WizardGoods100k/raw")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WizardGoods100k_ours)->Name("WizardGoods100k/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportText1000_raw)->Name("ExportText1000/raw")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportText1000_ours)->Name("ExportText1000/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportTextRead100k_raw)->Name("ImportTextRead100k/raw")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportTextRead100k_ours)->Name("ImportTextRead100k/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportCodePage100k_raw)->Name("ImportCodePage100k/raw")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportCodePage100k_ours)->Name("ImportCodePage100k/ours")->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    // Must be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin. The import window is then built without a display. A value already in the
    // environment is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBenchEngine();
    // As at the program's start-up: template variables in the file name take the print
    // templates' form of a value.
    TD2::SetTemplateFieldText([](const db::Query& dataSet, const QString& column, int maxLength,
                                 const QString& lineBreak, const QString& tabText, int digits, QString& text) {
        reports::FieldToTemplateText(dataSet, column, maxLength, lineBreak, tabText, digits, text);
    });
    benchDb();   // built before any timing
    wizardDb();
    predecessorDb();
    predecessorScaleDb();
    // One benchmark per size, each repeated three times with a single iteration. The number of
    // firms goes into the name and also reaches the function as its argument.
    for (const int firms : {1000, 10000})
        benchmark::RegisterBenchmark(("PredecessorNoIndex" + std::to_string(firms)).c_str(), BM_PredecessorNoIndex)
            ->Arg(firms)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
    // Gives pairs such as "WizardDosRead1000/raw" and "WizardDosRead1000/ours", which share one
    // file of that size.
    for (const int rows : {1000, 10000, 100000}) {
        const std::string name = "WizardDosRead" + std::to_string(rows);
        benchmark::RegisterBenchmark((name + "/raw").c_str(), BM_WizardDosRead_raw)
            ->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_WizardDosRead_ours)
            ->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    // The last argument names the growth figure and the two benchmarks it compares. The names must
    // match those registered above, so a change of the sizes has to be repeated here.
    return runBenchmarks(argc, argv, "the raw Firebird interface",
                         {{"PredecessorGrowth10x", "PredecessorNoIndex1000", "PredecessorNoIndex10000"}});
}
