// dBASE columns read as their type holds them: a flag or a date as wide as their type allows,
// a flag's letter, a number's digits; anything else is refused by the column and the record,
// never read as no value.
#include "platform/Error.h"
#include "platform/dbf/Dbf.h"
#include "support/TempDir.h"

#include <QFile>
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
