// dBASE columns read as their type holds them: a flag or a date as wide as their type allows,
// a flag's letter, a number's digits, a text without what fills its cell; anything else is
// refused by the column and the record, never read as no value.
#include "platform/Error.h"
#include "platform/dbf/Dbf.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace dbf = platform::dbf;

namespace dbf_columns {

QString S(const char* text) { return QString::fromUtf8(text); }

// A table of one text column CELL of the width holding the cells, written by our writer;
// then the column's type byte is set to the type.
QString retyped(const QTemporaryDir& dir, char type, int width, const QStringList& cells)
{
    const QString path = dir.filePath(S("t.dbf"));
    QFile::remove(path);
    {
        dbf::DbfWriter w(path, dbf::Level::IV, {dbf::StandardField(S("CELL"), 'C', width)}, platform::CodePage::Ansi);
        for (const QString& cell : cells) w.appendRecord({cell});
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(32 + 11);
    f.write(QByteArray(1, type));
    return path;
}

TEST(DbfColumns, CellsAreReadAsTheirTypeHoldsThemOrRefusedByColumnAndRecord)
{
    testsupport::TempDir dir;
    const QString refused = S("Файл \"t.dbf\" не є правильною таблицею dBASE (DBF рівня III, IV або VII): ");
    struct Case {
        const char* what;
        char type;
        int width;
        QStringList cells;
        QVariantList values;   // as read, or
        QString refusal;
    };
    const QVariant noFlag(QMetaType::fromType<bool>());
    const QVariant noDate(QMetaType::fromType<QDate>());
    const Case cases[] = {
        {"flags of every letter", 'L', 1, {S("T"), S("y"), S("F"), S("n"), S("?"), S(" ")},
         {true, true, false, false, noFlag, noFlag}},
        {"a flag column as wide as a text", 'L', 60, {S("Notes of the firm")}, {},
         refused + S("поле CELL типу L (логічне) має ширину 60 символів, а поле цього типу має ширину 1")},
        {"a flag of another letter", 'L', 1, {S("T"), S("Х")}, {},
         refused + S("невірне логічне значення «Х» у полі CELL запису 2")},
        {"dates", 'D', 8, {S("20240305"), S("")}, {QDate(2024, 3, 5), noDate}},
        {"a date column of ten", 'D', 10, {S("2024-03-05")}, {},
         refused + S("поле CELL типу D (дата) має ширину 10 символів, а поле цього типу має ширину 8")},
        {"a date that is none", 'D', 8, {S("20240305"), S("2024O305")}, {},
         refused + S("невірна дата «2024O305» у полі CELL запису 2")},
        {"whole numbers", 'N', 6, {S("42"), S("-7"), S("")}, {qlonglong(42), qlonglong(-7), QVariant()}},
        {"a number with a letter", 'N', 6, {S("12"), S("2O")}, {}, refused + S("невірне число «2O» у полі CELL запису 2")},
        // The conversions pass over white space: a line end in place of the last digit is no blank.
        {"a number whose last digit a line end took", 'N', 7, {S("1234.5\r")}, {},
         refused + S("невірне число «1234.5(байт 0x0d)» у полі CELL запису 1")},
        {"a number between tabs", 'N', 8, {S("\t12.5\t")}, {}, refused + S("невірне число «(байт 0x09)12.5(байт 0x09)» у полі CELL запису 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = retyped(dir, c.type, c.width, c.cells);
        if (!c.refusal.isEmpty()) {
            try {
                dbf::ReadDbf(path, platform::CodePage::Ansi);
                ADD_FAILURE() << "read";
            } catch (const VedError& e) {
                EXPECT_EQ(e.text(), c.refusal);
            }
            continue;
        }
        const dbf::DbfTable t = dbf::ReadDbf(path, platform::CodePage::Ansi);
        ASSERT_EQ(t.records.size(), c.values.size());
        for (qsizetype i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(t.records[i].value(0).isNull(), c.values[i].isNull()) << i;
            EXPECT_EQ(t.records[i].value(0), c.values[i]) << i;
        }
    }
}

} // namespace dbf_columns

namespace dbf_filling {

QString S(const char* text) { return QString::fromUtf8(text); }

// Tables another program wrote (python3-dbf: cells filled with blanks, a memo file), the same
// table with its text cells filled with NULs as some programs leave them, and one whose second
// CITY has a line end among its blanks; with how dbfread reads the first two.
const char* const kScript = R"PY(
import dbf, dbfread, json, shutil, struct, sys
folder = sys.argv[1]
made = folder + "/made.dbf"
t = dbf.Table(made, "NAME C(30); CITY C(40); NOTE M", codepage="cp1251", dbf_type="db3")
t.open(dbf.READ_WRITE)
t.append(("ТОВ А", "Львів, склад №2", "рядок 1\r\nрядок 2"))
t.append(("ПП Б", "Одеса", ""))
t.close()
raw = bytearray(open(made, "rb").read())
header, size = struct.unpack("<HH", bytes(raw[8:12]))
def variant(name, change):
    b = bytearray(raw)
    for r in range(2):
        at = header + r * size + 1
        for start, width in ((at, 30), (at + 30, 40)):
            b[start:start + width] = change(r, start == at + 30, bytes(b[start:start + width]))
    open(folder + "/" + name + ".dbf", "wb").write(bytes(b))
    shutil.copy(folder + "/made.dbt", folder + "/" + name + ".dbt")
variant("nul", lambda r, city, cell: cell.rstrip(b" ").ljust(len(cell), b"\0"))
variant("cr", lambda r, city, cell: cell[:-1] + b"\r" if city and r == 1 else cell)
read = {name: [[r["NAME"], r["CITY"], r["NOTE"]] for r in dbfread.DBF(folder + "/" + name + ".dbf", encoding="cp1251")]
        for name in ("made", "nul")}
print(json.dumps(read, ensure_ascii=False))
)PY";

TEST(DbfFilling, CellsFilledWithBlanksOrNulsReadAsAnotherReaderReadsThemAndAnyOtherByteAmongThemIsRefused)
{
    testsupport::TempDir dir;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kScript), dir.path()});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const char* name : {"made", "nul"}) {
        SCOPED_TRACE(name);
        const dbf::DbfTable t = dbf::ReadDbf(dir.filePath(QLatin1String(name) + S(".dbf")), platform::CodePage::Oem);
        const QJsonArray expected = read.value(QLatin1String(name)).toArray();
        ASSERT_EQ(expected.size(), 2);
        ASSERT_EQ(t.records.size(), 2);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(t.records[r].value(c).toString(), expected[r].toArray()[c].toString()) << r << ' ' << c;
        EXPECT_EQ(t.records[0].value(1).toString(), S("Львів, склад №2"));
        EXPECT_EQ(t.records[0].value(2).toString(), S("рядок 1\r\nрядок 2"));
    }
    try {
        dbf::ReadDbf(dir.filePath(S("cr.dbf")), platform::CodePage::Oem);
        ADD_FAILURE() << "read";
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), S("Файл \"cr.dbf\" не є правильною таблицею dBASE (DBF рівня III, IV або VII): у полі CITY запису 2 "
                              "клітинку після тексту «Одеса» заповнюють не лише пробіли чи NUL: серед них стоїть (байт 0x0d)"));
    }
}

} // namespace dbf_filling
