// The database layer against a real embedded Firebird database.
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <ibase.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

using namespace db;

namespace {

class DbLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        path = testsupport::tempDir() + QStringLiteral("/layer-%1.fdb").arg(++n);
        QFile::remove(path);
        ConnectParams p;
        p.database = path;
        database.create(p, 8192, false);
        ScriptRunner runner(database);
        const auto errors = runner.run(QStringLiteral(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), PRICE NUMERIC(9,2),"
            " TOTAL NUMERIC(15,2), D DATE, MEMO BLOB SUB_TYPE TEXT, BIN BLOB, FLAG SMALLINT, CODE CHAR(4));"));
        ASSERT_TRUE(errors.isEmpty()) << errors.first().message.toStdString();
    }
    void TearDown() override
    {
        read.reset();
        write.reset();
        database.close();
        QFile::remove(path);
    }
    Transaction& rt()
    {
        if (!read) read = std::make_unique<Transaction>(database, Transaction::readParams());
        return *read;
    }
    Transaction& wt()
    {
        if (!write) write = std::make_unique<Transaction>(database, Transaction::writeParams());
        return *write;
    }
    void insertRows(int count)
    {
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)"));
        for (int i = 1; i <= count; ++i) {
            q.setParam(QStringLiteral("ID"), i);
            q.setParam(QStringLiteral("NAME"), QStringLiteral("Рядок %1").arg(i));
            q.exec();
        }
        wt().commit();
    }

    QString path;
    Database database;
    std::unique_ptr<Transaction> read, write;
};

TEST(Codec1251, KeepsEveryCharacterOfTheCodePageExactly)
{
    const QString texts[] = {
        QStringLiteral("Ґанок, їжак, Є, і’я — №5 «лапки»"),
        QStringLiteral("„Лапки“ ”такі” ‘і’ ‚такі‘ ‹›"),
        QStringLiteral("тире – і — три крапки … ціна 5 € № 7 § 2 ¶ ° ± © ® ™ • † ‡ ‰ ¤ ¦ ¬ µ ·"),
        QStringLiteral("ґҐ єЄ їЇ іІ ўЎ ёЁ ђЂ ѓЃ љЉ њЊ ќЌ ћЋ џЏ јЈ ѕЅ"),
        QStringLiteral("без\u00A0розриву і­м’який"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(isCp1251Representable(text));
        EXPECT_TRUE(firstUnrepresentable(text).isEmpty());
        const QByteArray bytes = toCp1251(text);
        EXPECT_EQ(bytes.size(), text.size());
        EXPECT_FALSE(bytes.contains('?'));
        EXPECT_EQ(fromCp1251(bytes), text);
    }
    EXPECT_EQ(toCp1251(QStringLiteral("ї")), QByteArray("\xBF"));
    EXPECT_EQ(toCp1251(QStringLiteral("€")), QByteArray("\x88"));
    EXPECT_EQ(toCp1251(QStringLiteral("?")), QByteArray("?"));
}

// The Ukrainian apostrophe «ʼ» (U+02BC), what Ukrainian keyboard layouts type, is the code
// page's «’» (0x92) to a reader: it is kept so, and reads back so. The code page's own
// characters keep their form.
TEST(Codec1251, KeepsTheTypedApostropheAsTheCodePagesOwn)
{
    const struct {
        const char* typed;
        QByteArray bytes;
        const char* read;
    } cases[] = {
        {"Мʼясо", QByteArray("\xCC\x92\xFF\xF1\xEE"), "М’ясо"},
        {"обʼєкт і м’ята, 'так'", QByteArray("\xEE\xE1\x92\xBA\xEA\xF2 \xB3 \xEC\x92\xFF\xF2\xE0, '\xF2\xE0\xEA'"),
         "об’єкт і м’ята, 'так'"},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(isCp1251Representable(typed));
        EXPECT_TRUE(firstUnrepresentable(typed).isEmpty());
        EXPECT_EQ(toCp1251(typed), c.bytes);
        QByteArray bytes;
        EXPECT_TRUE(tryToCp1251(typed, bytes));
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(fromCp1251(bytes), QString::fromUtf8(c.read));
        EXPECT_EQ(inCp1251Form(typed), QString::fromUtf8(c.read));
    }
    EXPECT_EQ(cp1251Form(QChar(0x02BC)), QChar(0x2019));
    EXPECT_EQ(cp1251Form(QChar(u'\'')), QChar(u'\''));
    // Another apostrophe-like mark the code page does not hold is still refused.
    EXPECT_EQ(firstUnrepresentable(QStringLiteral("Мˮясо")), QStringLiteral("ˮ"));
}

TEST(Codec1251, RefusesWhatTheCodePageCannotHoldAndNamesIt)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Привіт 😀!"), QStringLiteral("😀")},          // a pair of UTF-16 halves, named whole
        {QStringLiteral("日本"), QStringLiteral("日")},
        {QStringLiteral("Straße"), QStringLiteral("ß")},
        {QStringLiteral("Ωмега"), QStringLiteral("Ω")},
        {QStringLiteral("ok ✓"), QStringLiteral("✓")},
        {QStringLiteral("a\u0098b"), QStringLiteral("\u0098")},      // the code page's one unused byte
        {QStringLiteral("x") + QChar(0xD83D), QString(QChar(0xD83D))},    // a lone half
    };
    for (const auto& [text, character] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(isCp1251Representable(text));
        EXPECT_EQ(firstUnrepresentable(text), character);
        try {
            toCp1251(text, QStringLiteral("Поле «NAME»"));
            ADD_FAILURE() << "converted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.text(), unrepresentableText(QStringLiteral("Поле «NAME»"), character));
        }
    }
    EXPECT_EQ(unrepresentableText(QStringLiteral("Поле «NAME»"), QStringLiteral("😀")),
              QStringLiteral("Поле «NAME» містить символ «😀» (U+1F600), якого не може зберегти база даних."));
    EXPECT_EQ(unrepresentableText(QStringLiteral("Текст"), QStringLiteral("日")),
              QStringLiteral("Текст містить символ «日» (U+65E5), якого не може зберегти база даних."));
}

TEST_F(DbLayerTest, CreatesDialectOneDatabaseInWin1251)
{
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT MON$SQL_DIALECT AS DIALECT FROM MON$DATABASE"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("DIALECT")).asInteger(), 1);
    q.setSql(QStringLiteral("SELECT RDB$CHARACTER_SET_NAME AS CS FROM RDB$DATABASE"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("CS")).asString(), QStringLiteral("WIN1251"));
}

TEST_F(DbLayerTest, TypedValuesRoundTrip)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 10));
    const QByteArray bin("\x00\x01\xFF binary", 10);
    {
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO T (ID, NAME, PRICE, TOTAL, D, MEMO, BIN, FLAG, CODE)"
                                " VALUES (:ID, :NAME, :PRICE, :TOTAL, :D, :MEMO, :BIN, :FLAG, :CODE)"));
        q.setParam(QStringLiteral("id"), 1);
        q.setParam(QStringLiteral("NAME"), QStringLiteral("Фірма «Ґрунт»"));
        q.setParam(QStringLiteral("PRICE"), 12.345);  // rounds to the column's scale
        q.setParam(QStringLiteral("TOTAL"), 1234567.89);
        q.setParam(QStringLiteral("D"), when);
        q.setParam(QStringLiteral("MEMO"), QStringLiteral("Рядок 1\nРядок 2"));
        q.setParamBlob(QStringLiteral("BIN"), bin);
        q.setParam(QStringLiteral("FLAG"), true);
        q.setParam(QStringLiteral("CODE"), QStringLiteral("AB"));
        q.exec();
        EXPECT_EQ(q.rowsAffected(), 1);
        q.setParam(QStringLiteral("ID"), 2);
        for (const char* n : {"NAME", "PRICE", "TOTAL", "D", "MEMO", "BIN", "FLAG", "CODE"})
            q.setParamNull(QLatin1String(n));
        q.exec();
        wt().commit();
    }
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT * FROM T ORDER BY ID"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("NAME")).asString(), QStringLiteral("Фірма «Ґрунт»"));
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("PRICE")).asFloat(), 12.35);
    EXPECT_EQ(q.field(QStringLiteral("PRICE")).asString(), QStringLiteral("12.35"));
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("TOTAL")).asFloat(), 1234567.89);
    EXPECT_EQ(q.field(QStringLiteral("D")).asDateTime(), when);
    EXPECT_EQ(q.field(QStringLiteral("D")).asString(), QStringLiteral("29.02.2024 13:45:10"));
    EXPECT_EQ(q.field(QStringLiteral("MEMO")).asString(), QStringLiteral("Рядок 1\nРядок 2"));
    EXPECT_EQ(q.field(QStringLiteral("BIN")).asBytes(), bin);
    EXPECT_EQ(q.field(QStringLiteral("FLAG")).asInteger(), -1);
    EXPECT_EQ(q.field(QStringLiteral("CODE")).asString(), QStringLiteral("AB"));
    EXPECT_EQ(q.value(QStringLiteral("ID")).typeId(), QMetaType::Int);
    q.next();
    ASSERT_FALSE(q.eof());
    for (const char* n : {"NAME", "PRICE", "TOTAL", "D", "MEMO", "BIN", "FLAG", "CODE"}) {
        EXPECT_TRUE(q.field(QLatin1String(n)).isNull()) << n;
        EXPECT_TRUE(q.value(QLatin1String(n)).isNull()) << n;
    }
    EXPECT_EQ(q.field(QStringLiteral("PRICE")).asFloat(), 0.0);
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_F(DbLayerTest, AnEmptyDateIsStoredAsNullAndANumberForADateIsRefused)
{
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID, D) VALUES (:ID, :D)"));
    const QVariant empties[] = {QVariant(QDate()), QVariant(QDateTime()), QVariant(QDateTime(QDate(), QTime(10, 0)))};
    int id = 0;
    for (const QVariant& empty : empties) {
        q.setParam(QStringLiteral("ID"), ++id);
        q.setParam(QStringLiteral("D"), empty);
        q.exec();
    }
    for (const QVariant& number : {QVariant(0), QVariant(45000.5)}) {
        q.setParam(QStringLiteral("ID"), 100 + id);
        q.setParam(QStringLiteral("D"), number);
        try {
            q.exec();
            ADD_FAILURE() << "a number was stored as a date: " << number.toString().toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("не є датою"))) << e.text().toStdString();
        }
    }
    wt().commit();
    Query r(database, rt());
    r.setSql(QStringLiteral("SELECT ID, D FROM T ORDER BY ID"));
    r.open();
    QList<int> ids;
    for (; !r.eof(); r.next()) {
        ids << r.field(QStringLiteral("ID")).asInteger();
        EXPECT_TRUE(r.field(QStringLiteral("D")).isNull()) << r.field(QStringLiteral("D")).asString().toStdString();
    }
    EXPECT_EQ(ids, QList<int>({1, 2, 3}));
}

TEST_F(DbLayerTest, NamedParametersBindEveryOccurrenceAndSkipQuotedText)
{
    insertRows(5);
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T WHERE (ID = :K OR ID = :k + 1) AND NAME <> ':NOTAPARAM' -- :X\n"));
    EXPECT_EQ(q.paramNames(), QStringList{QStringLiteral("K")});
    q.setParam(QStringLiteral("K"), 2);
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 2);
    // A text value for a number is converted by the server.
    q.setParam(QStringLiteral("K"), QStringLiteral("4"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 2);
    q.setParam(QStringLiteral("K"), QStringLiteral("чотири"));
    EXPECT_THROW(q.open(), DbError);
    EXPECT_THROW(q.setParam(QStringLiteral("MISSING"), 1), DbError);
}

TEST_F(DbLayerTest, TextLongerThanTheColumnIsRefusedNotCut)
{
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, :NAME)"));
    q.setParam(QStringLiteral("NAME"), QString(21, QLatin1Char('x')));
    EXPECT_THROW(q.exec(), DbError);
    wt().rollback();
}

// Lengths around the engine's own limits: past a VARCHAR's largest size and past what
// sixteen bits hold (a length kept in 16 bits would make 65546 characters arrive as 10).
const int kLongTextLengths[] = {21, 32765, 32766, 65535, 65536, 65546, 100000};

int dbLayerCount(Database& database, Transaction& tr, const QString& where)
{
    Query q(database, tr);
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T WHERE ") + where);
    q.open();
    return q.field(QStringLiteral("N")).asInteger();
}

TEST_F(DbLayerTest, TextLongerThanItsParameterIsRefusedWholeAndNamed)
{
    {
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO T (ID, NAME, CODE) VALUES (1, :NAME, 'AB')"));
        q.setParam(QStringLiteral("NAME"), QString(10, u'x'));
        q.exec();
        wt().commit();
    }
    struct Case {
        const char* sql;
        const char* param;
        const char* named;   // what the message names
        int limit;
    };
    const Case cases[] = {
        {"INSERT INTO T (ID, NAME) VALUES (2, :NAME)", "NAME", "«NAME»", 20},
        {"UPDATE T SET CODE = :CODE WHERE ID = 1", "CODE", "«CODE»", 4},
        {"UPDATE T SET NAME = :NAME WHERE ID = 1", "NAME", "«NAME»", 20},
        {"SELECT COUNT(*) FROM T WHERE NAME = :NAME", "NAME", "«NAME»", 20},
        {"SELECT COUNT(*) FROM T WHERE NAME STARTING WITH :NAME", "NAME", "«NAME»", 20},
        {"SELECT COUNT(*) FROM T WHERE CODE = :C", "C", "«C»", 4},
    };
    for (const Case& c : cases) {
        for (const int length : kLongTextLengths) {
            SCOPED_TRACE(std::string(c.sql) + " / " + std::to_string(length));
            Query q(database, wt());
            q.setSql(QString::fromLatin1(c.sql));
            q.setParam(QLatin1String(c.param), QString(length, u'x'));
            try {
                q.exec();
                ADD_FAILURE() << "accepted: " << (q.isSelect() ? q.field(0).asInteger() : q.rowsAffected());
            } catch (const DbError& e) {
                EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.named))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QStringLiteral("не більше %1").arg(c.limit))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QString::number(length))) << e.text().toStdString();
            }
            wt().rollback();
        }
    }
    {
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (2, :NAME)"));
        q.setParam(QStringLiteral("NAME"), QString(65546, u'ж'));
        try {
            q.exec();
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Текст для поля «NAME» задовгий: довжина 65546, а вміщується не більше 20 символів."));
            EXPECT_EQ(e.sql(), q.sql());
        }
        wt().rollback();
    }
    // Nothing arrived cut.
    EXPECT_EQ(dbLayerCount(database, rt(), QStringLiteral("1=1")), 1);
    EXPECT_EQ(dbLayerCount(database, rt(), QStringLiteral("ID = 1 AND NAME = 'xxxxxxxxxx' AND CODE = 'AB'")), 1);
}

TEST_F(DbLayerTest, BlanksPastTheEndAreDroppedAsTheServerDropsThem)
{
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID, NAME, CODE) VALUES (1, :NAME, :CODE)"));
    q.setParam(QStringLiteral("NAME"), QStringLiteral("Ліра") + QString(70000, u' '));
    q.setParam(QStringLiteral("CODE"), QStringLiteral("AB") + QString(30, u' '));
    q.exec();
    wt().commit();
    Query s(database, rt());
    s.setSql(QStringLiteral("SELECT NAME, CODE, CHAR_LENGTH(NAME) AS L FROM T WHERE CODE = :CODE"));
    s.setParam(QStringLiteral("CODE"), QStringLiteral("AB") + QString(40000, u' '));
    s.open();
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.field(QStringLiteral("NAME")).asString(), QStringLiteral("Ліра") + QString(16, u' '));
    EXPECT_EQ(s.field(QStringLiteral("CODE")).asString(), QStringLiteral("AB"));
}

TEST_F(DbLayerTest, TextForANumberLongerThanTheEngineTakesIsRefused)
{
    insertRows(12);
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T WHERE ID = :ID"));
    // 65537 characters: kept in 16 bits the length would be 1, and the text "0".
    q.setParam(QStringLiteral("ID"), QString(65535, u'0') + QStringLiteral("12"));
    EXPECT_THROW(q.open(), DbError);
    q.setParam(QStringLiteral("ID"), QString(30, u'0') + QStringLiteral("12"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 1);
}

TEST_F(DbLayerTest, LongTextInATextBlobArrivesWholeAndIsFoundWhole)
{
    for (const int length : kLongTextLengths) {
        SCOPED_TRACE(length);
        QString text;
        text.reserve(length);
        for (int i = 0; i < length; ++i) text += QChar(u"абвгґдеєжз"[i % 10]);
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO T (ID, MEMO) VALUES (:ID, :MEMO)"));
        q.setParam(QStringLiteral("ID"), length);
        q.setParam(QStringLiteral("MEMO"), text);
        q.exec();
        wt().commit();
        Query s(database, rt());
        s.setSql(QStringLiteral("SELECT MEMO, CHAR_LENGTH(MEMO) AS L FROM T WHERE ID = :ID"));
        s.setParam(QStringLiteral("ID"), length);
        s.open();
        EXPECT_EQ(s.field(QStringLiteral("L")).asInteger(), length);
        EXPECT_EQ(s.field(QStringLiteral("MEMO")).asString(), text);
        EXPECT_EQ(dbLayerCount(database, rt(), QStringLiteral("MEMO = '") + text.left(20) + QStringLiteral("'")), 0);
        s.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T WHERE MEMO = :MEMO"));
        s.setParam(QStringLiteral("MEMO"), text);
        s.open();
        EXPECT_EQ(s.field(QStringLiteral("N")).asInteger(), 1);
    }
}

TEST_F(DbLayerTest, TextTheDatabaseCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    {
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO T (ID, NAME, CODE, MEMO) VALUES (1, 'Що?? Так?', '??', 'Що?? Так?')"));
        q.exec();
        wt().commit();
    }
    const QString emoji = QStringLiteral("😀");
    struct Case {
        const char* sql;
        const char* param;
    };
    // The bad value is bound last, after a blob that would be written first.
    const Case cases[] = {
        {"INSERT INTO T (ID, MEMO, NAME) VALUES (2, :MEMO2, :NAME)", "NAME"},
        {"INSERT INTO T (ID, NAME, CODE) VALUES (2, :MEMO2, :CODE)", "CODE"},
        {"INSERT INTO T (ID, NAME, MEMO) VALUES (2, :MEMO2, :MEMO)", "MEMO"},
        {"UPDATE T SET MEMO = :MEMO2, NAME = :NAME WHERE ID = 1", "NAME"},
        {"UPDATE T SET MEMO = :MEMO WHERE ID = 1", "MEMO"},
        {"SELECT COUNT(*) FROM T WHERE NAME = :NAME", "NAME"},
        {"SELECT COUNT(*) FROM T WHERE MEMO = :MEMO", "MEMO"},
        {"SELECT COUNT(*) FROM T WHERE ID = :ID", "ID"},
    };
    for (const Case& c : cases) {
        for (const QString& bad : {QStringLiteral("Що") + emoji, QStringLiteral("日"), QStringLiteral("ok ✓")}) {
            SCOPED_TRACE(std::string(c.sql) + " / " + bad.toStdString());
            Query q(database, wt());
            q.setSql(QString::fromLatin1(c.sql));
            if (q.hasParam(QStringLiteral("MEMO2"))) q.setParam(QStringLiteral("MEMO2"), QStringLiteral("добре"));
            q.setParam(QLatin1String(c.param), bad);
            try {
                q.exec();
                ADD_FAILURE() << "accepted: " << (q.isSelect() ? q.field(0).asInteger() : q.rowsAffected());
            } catch (const DbError& e) {
                EXPECT_EQ(e.text(), unrepresentableText(QStringLiteral("Поле «%1»").arg(QLatin1String(c.param)),
                                                        firstUnrepresentable(bad)));
            }
            wt().rollback();
        }
    }
    EXPECT_EQ(dbLayerCount(database, rt(), QStringLiteral("1=1")), 1);
    EXPECT_EQ(dbLayerCount(database, rt(), QStringLiteral("NAME = 'Що?? Так?' AND MEMO = 'Що?? Так?'")), 1);

    // A statement whose own text the database cannot hold is refused, and the query keeps its statement.
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T"));
    try {
        q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T WHERE NAME = '") + emoji + QStringLiteral("'"));
        ADD_FAILURE() << "accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.text(), unrepresentableText(QStringLiteral("Текст запиту"), emoji));
    }
    EXPECT_EQ(q.sql(), QStringLiteral("SELECT COUNT(*) AS N FROM T"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 1);
    EXPECT_THROW(database.executeImmediate(wt(), QStringLiteral("DELETE FROM T WHERE NAME = '日'")), DbError);
    wt().rollback();
    EXPECT_EQ(dbLayerCount(database, rt(), QStringLiteral("1=1")), 1);
}

TEST_F(DbLayerTest, TypographicTextArrivesExactly)
{
    const QString name = QStringLiteral("„Ґ“ «є» – ї — № €");   // 17 characters
    const QString memo = QStringLiteral("Товариство „Ґазда“ — «Єдність», № 5 – ціна 10 € ’ ‘ … ™ і Ї");
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID, NAME, MEMO) VALUES (1, :NAME, :MEMO)"));
    q.setParam(QStringLiteral("NAME"), name);
    q.setParam(QStringLiteral("MEMO"), memo);
    q.exec();
    wt().commit();
    Query s(database, rt());
    s.setSql(QStringLiteral("SELECT NAME, MEMO FROM T WHERE NAME = :NAME"));
    s.setParam(QStringLiteral("NAME"), name);
    s.open();
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.field(QStringLiteral("NAME")).asString(), name);
    EXPECT_EQ(s.field(QStringLiteral("MEMO")).asString(), memo);
}

TEST_F(DbLayerTest, FetchesLazilyAndNavigates)
{
    insertRows(500);
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT ID, NAME FROM T ORDER BY ID"));
    q.open();
    EXPECT_EQ(q.fetchedCount(), 1);
    EXPECT_FALSE(q.allFetched());
    EXPECT_EQ(q.field(0).asInteger(), 1);
    EXPECT_TRUE(q.locate(QStringLiteral("NAME"), QStringLiteral("Рядок 250")));
    EXPECT_EQ(q.field(QStringLiteral("ID")).asInteger(), 250);
    EXPECT_EQ(q.fetchedCount(), 250);
    EXPECT_EQ(q.lookup({QStringLiteral("ID")}, {7}, QStringLiteral("NAME")).toString(), QStringLiteral("Рядок 7"));
    EXPECT_EQ(q.recNo(), 249);  // lookup does not move
    EXPECT_FALSE(q.locate(QStringLiteral("ID"), 100000));
    EXPECT_EQ(q.recNo(), 249);
    q.prior();
    EXPECT_EQ(q.field(0).asInteger(), 249);
    q.last();
    EXPECT_TRUE(q.allFetched());
    EXPECT_EQ(q.fetchedCount(), 500);
    EXPECT_EQ(q.field(0).asInteger(), 500);
    EXPECT_EQ(q.fieldAt(9, 0).asInteger(), 10);
    int n = 0;
    for (q.first(); !q.eof(); q.next()) ++n;
    EXPECT_EQ(n, 500);
}

// Fetched rows are stored packed (a text keeps only its characters) in blocks that grow
// to huge pages and are kept for the next open: every row of a long list, a short one
// after a long one and a null text between them read back exactly.
TEST_F(DbLayerTest, EveryFetchedRowReadsBackExactlyHoweverLongTheList)
{
    insertRows(500);
    // The longest rows first: the blocks kept from a shorter list are too small for them.
    std::vector<int> order(500);
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [](int a, int b) { return a % 7 > b % 7; });
    Query q(database, rt());
    for (int width : {300, 4500, 10}) {
        q.setSql(QStringLiteral("SELECT ID, IIF(MOD(ID, 3) = 0, NULL, NAME) AS N, "
                                "CAST(LPAD('', MOD(ID, 7) * %1, NAME) AS VARCHAR(30000)) AS PAD, "
                                "ID * 2.5 AS X, CODE FROM T ORDER BY MOD(ID, 7) DESC, ID")
                     .arg(width));
        q.open();
        q.fetchAll();
        ASSERT_EQ(q.fetchedCount(), 500) << width;
        for (int r = 0; r < 500; ++r) {
            const int id = order[r];
            const QString name = QStringLiteral("Рядок %1").arg(id);
            QString pad;
            while (pad.size() < id % 7 * width) pad += name;
            pad.truncate(id % 7 * width);
            ASSERT_EQ(q.fieldAt(r, 0).asInteger(), id) << width;
            ASSERT_EQ(q.fieldAt(r, 1).isNull(), id % 3 == 0) << id;
            if (id % 3) ASSERT_EQ(q.fieldAt(r, 1).asString(), name) << id;
            ASSERT_EQ(q.fieldAt(r, 2).asString(), pad) << id << " " << width;
            ASSERT_DOUBLE_EQ(q.fieldAt(r, 3).asFloat(), id * 2.5) << id;
            ASSERT_TRUE(q.fieldAt(r, 4).isNull()) << id;
        }
    }
}

TEST_F(DbLayerTest, ReadTransactionSeesOnlyCommittedRowsAndCommitClosesCursors)
{
    Query w(database, wt());
    w.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    w.exec();
    Query r(database, rt());
    r.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T"));
    r.open();
    EXPECT_EQ(r.field(0).asInteger(), 0);
    Query cursor(database, wt());
    cursor.setSql(QStringLiteral("SELECT ID FROM T"));
    cursor.open();
    EXPECT_TRUE(cursor.isOpen());
    wt().commit();
    EXPECT_FALSE(wt().inTransaction());
    r.open();
    EXPECT_EQ(r.field(0).asInteger(), 1);
    w.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
    w.exec();
    wt().rollback();
    r.open();
    EXPECT_EQ(r.field(0).asInteger(), 1);
}

TEST_F(DbLayerTest, DuplicateKeyCarriesTheEngineCode)
{
    insertRows(1);
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    try {
        q.exec();
        FAIL() << "duplicate accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.hasCode(isc_unique_key_violation) || e.hasCode(isc_no_dup));
        EXPECT_TRUE(e.isDuplicateKey());
        EXPECT_FALSE(e.isConnectionLost());
        EXPECT_FALSE(e.isLockConflict());
        EXPECT_TRUE(e.engineText().contains(QStringLiteral("PRIMARY or UNIQUE KEY")));
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("У таблиці T вже є запис з таким значенням ключа"))) << e.text().toStdString();
    }
    wt().rollback();
}

// A row another transaction holds: a writer with a lock time-out stops waiting after it,
// one that does not wait stops at once, whatever its row versions; each learns that
// another transaction holds the row, and the holder's change stays.
TEST_F(DbLayerTest, WaitForAHeldRowEndsAtTheLockTimeoutAsALockConflict)
{
    insertRows(1);
    Query holder(database, wt());
    holder.setSql(QStringLiteral("UPDATE T SET NAME='тримає' WHERE ID=1"));
    holder.exec();
    Database other;
    ConnectParams p;
    p.database = path;
    other.setParams(p);
    other.open();
    const QList<QStringList> cases{
        Transaction::writeParams() << QStringLiteral("lock_timeout=1"),
        {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("wait"), QStringLiteral("lock_timeout=1")},
        {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("nowait")},
    };
    for (const QStringList& params : cases) {
        SCOPED_TRACE(params.join(u' ').toStdString());
        Transaction t(other, params);
        Query q(other, t);
        q.setSql(QStringLiteral("UPDATE T SET NAME='другий' WHERE ID=1"));
        try {
            q.exec();
            ADD_FAILURE() << "the held row was written";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
            EXPECT_FALSE(e.isDuplicateKey());
            EXPECT_FALSE(e.isConnectionLost());
        }
        t.rollback();
    }
    wt().commit();
    Query r(database, rt());
    r.setSql(QStringLiteral("SELECT NAME FROM T WHERE ID=1"));
    r.open();
    EXPECT_EQ(r.field(0).asString(), QStringLiteral("тримає"));
    for (const char* bad : {"lock_timeout=", "lock_timeout=0", "lock_timeout=x"}) {
        Transaction t(database, {QStringLiteral("read_committed"), QStringLiteral("wait"), QString::fromLatin1(bad)});
        EXPECT_THROW(t.start(), ProgramError) << bad;
    }
}

// The end handlers of a transaction run once, with what became of its work.
TEST_F(DbLayerTest, EndHandlersLearnWhetherTheWorkWasCommitted)
{
    QList<int> ends;
    const auto note = [&](int run) { return [&ends, run](bool committed) { ends << (committed ? run : -run); }; };
    wt().whenEnded(note(9));   // nothing runs yet: not called
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    q.exec();
    wt().whenEnded(note(1));
    wt().commit();
    q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
    q.exec();
    wt().whenEnded(note(2));
    wt().rollback();
    q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (3)"));
    q.exec();
    wt().whenEnded(note(3));
    wt().commitRetaining();
    wt().whenEnded(note(4));
    write.reset();   // the transaction goes while running: rolled back
    EXPECT_EQ(ends, (QList<int>{1, -2, 3, -4}));
}

// The count of rows a statement changed is its last run's, whenever it is asked: right after
// the run, after its transaction ended, after the query took another statement, and never a
// count of an earlier run.
TEST_F(DbLayerTest, RowsAffectedIsTheLastRunsWhenAskedLater)
{
    insertRows(5);
    Query q(database, wt());
    q.setSql(QStringLiteral("UPDATE T SET FLAG=1 WHERE ID<=:N"));
    q.setParam(QStringLiteral("N"), 3);
    q.exec();
    EXPECT_EQ(q.rowsAffected(), 3);
    EXPECT_EQ(q.rowsAffected(), 3);
    q.setParam(QStringLiteral("N"), 2);
    q.exec();
    wt().commit();
    EXPECT_EQ(q.rowsAffected(), 2);
    q.setParam(QStringLiteral("N"), 0);
    q.exec();
    EXPECT_EQ(q.rowsAffected(), 0);
    q.setParam(QStringLiteral("N"), 4);
    q.exec();
    q.setSql(QStringLiteral("DELETE FROM T WHERE ID=:ID"));
    EXPECT_EQ(q.rowsAffected(), 4);
    q.setParam(QStringLiteral("ID"), 5);
    q.exec();
    wt().rollback();
    EXPECT_EQ(q.rowsAffected(), 1);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM T"));
    q.open();
    EXPECT_EQ(q.rowsAffected(), -1);
}

TEST_F(DbLayerTest, ProcedureResultsAndGenerators)
{
    ScriptRunner runner(database);
    ASSERT_TRUE(runner.run(QStringLiteral(
        "CREATE GENERATOR T_GEN;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE TWICE (X INTEGER) RETURNS (Y INTEGER) AS\nBEGIN\n  Y = X * 2; -- semicolons inside\nEND^\n"
        "SET TERM ; ^\n")).isEmpty());
    Query q(database, rt());
    q.setSql(QStringLiteral("EXECUTE PROCEDURE TWICE(:X)"));
    q.setParam(QStringLiteral("X"), 21);
    q.exec();
    EXPECT_EQ(q.field(QStringLiteral("Y")).asInteger(), 42);
    q.setSql(QStringLiteral("SELECT GEN_ID(T_GEN, 1) AS S FROM RDB$DATABASE"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("S")).asInt64(), 1);
}

TEST(ScriptRunnerSplit, TerminatorsCommentsStringsAndLines)
{
    const QString script = QStringLiteral(
        "/* header; with a semicolon */\n"
        "CREATE TABLE A (X VARCHAR(10) DEFAULT ';'); -- trailing; comment\n"
        "\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER TA FOR A BEFORE INSERT AS\nBEGIN\n  NEW.X = 'a;b';\nEND^\n"
        "SET TERM ; ^\n"
        "INSERT INTO A VALUES ('it''s; fine');\n"
        "COMMIT;\n");
    QList<ScriptError> errors;
    const auto st = ScriptRunner::split(script, &errors);
    ASSERT_EQ(st.size(), 4);
    EXPECT_EQ(st[0].line, 2);
    EXPECT_TRUE(st[0].text.startsWith(QStringLiteral("CREATE TABLE A")));
    EXPECT_EQ(st[1].line, 5);
    EXPECT_TRUE(st[1].text.endsWith(QStringLiteral("END")));
    EXPECT_EQ(st[2].text, QStringLiteral("INSERT INTO A VALUES ('it''s; fine')"));
    EXPECT_EQ(st[2].line, 10);
    EXPECT_EQ(st[3].text, QStringLiteral("COMMIT"));
    EXPECT_TRUE(errors.isEmpty());
    ScriptRunner::split(QStringLiteral("CREATE DATABASE 'x.fdb';"), &errors);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(DbLayerTest, ScriptRunnerReportsEveryFailingStatementAndGoesOn)
{
    ScriptRunner runner(database);
    const auto errors = runner.run(QStringLiteral(
        "CREATE TABLE B (X INTEGER);\n"
        "CREATE TABLE B (X INTEGER);\n"
        "INSERT INTO B VALUES (1);\n"
        "INSERT INTO NOWHERE VALUES (1);\n"
        "INSERT INTO B VALUES (2);\n"));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[1].line, 4);
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM B"));
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 2);
}

// Run as a separate process by the test below: attach to the file another process holds open.
TEST(DbChildProcess, AttachesWhileAnotherProcessHoldsTheFile)
{
    const QString path = qEnvironmentVariable("VEDARII_CHILD_DB");
    if (path.isEmpty()) GTEST_SKIP() << "only run as a child process";
    Database d;
    ConnectParams p;
    p.database = path;
    d.setParams(p);
    d.open();
    Transaction t(d, Transaction::writeParams());
    Query q(d, t);
    q.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (99, 'з іншого процесу')"));
    q.exec();
    t.commit();
}

TEST_F(DbLayerTest, SecondProcessSharesTheOpenDatabase)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEDARII_CHILD_DB"), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DbChildProcess.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT NAME FROM T WHERE ID = 99"));
    q.open();
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("з іншого процесу"));
}

TEST(DatabaseNames, RemoteOrLocal)
{
    EXPECT_FALSE(Database::isRemote(QStringLiteral("/var/db/ved.fdb")));
    EXPECT_FALSE(Database::isRemote(QStringLiteral("C:\\db\\ved.fdb")));
    EXPECT_TRUE(Database::isRemote(QStringLiteral("localhost:/var/db/ved.fdb")));
    EXPECT_TRUE(Database::isRemote(QStringLiteral("server/3050:/var/db/ved.fdb")));
}

// This computer's own name need not resolve: a server named by it is reached over loopback,
// any other name is left to the resolver.
TEST(DatabaseNames, ThisComputersServerIsReachedOverLoopback)
{
    const QString own = QSysInfo::machineHostName();
    ASSERT_FALSE(own.isEmpty());
    const QString first = own.section(QLatin1Char('.'), 0, 0);
    const struct {
        QString given, handed;
    } cases[] = {
        {own + QStringLiteral("/3051:/var/db/ved.fdb"), QStringLiteral("127.0.0.1/3051:/var/db/ved.fdb")},
        {own.toUpper() + QStringLiteral(":SRVDB"), QStringLiteral("127.0.0.1:SRVDB")},
        {first + QStringLiteral("/3050:ALIAS"), QStringLiteral("127.0.0.1/3050:ALIAS")},
        {QStringLiteral("other-") + own + QStringLiteral("/3050:/db.fdb"), QStringLiteral("other-") + own + QStringLiteral("/3050:/db.fdb")},
        {QStringLiteral("192.168.1.5/3050:/db.fdb"), QStringLiteral("192.168.1.5/3050:/db.fdb")},
        {QStringLiteral("/var/db/") + own + QStringLiteral(".fdb"), QStringLiteral("/var/db/") + own + QStringLiteral(".fdb")},
    };
    for (const auto& c : cases) EXPECT_EQ(Database::clientName(c.given), c.handed) << c.given.toStdString();
    EXPECT_EQ(Database::clientServer(own + QStringLiteral("/3050")), QStringLiteral("127.0.0.1/3050"));
    EXPECT_EQ(Database::clientServer(own), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Database::clientServer(QStringLiteral("elsewhere/3050")), QStringLiteral("elsewhere/3050"));
}

TEST(DatabaseOpen, MissingFileGivesADatabaseError)
{
    Database d;
    ConnectParams p;
    p.database = testsupport::tempDir() + QStringLiteral("/absent.fdb");
    d.setParams(p);
    EXPECT_THROW(d.open(), DbError);
    EXPECT_FALSE(d.isOpen());
    QString err;
    EXPECT_FALSE(Database::testAttach(p, &err));
    EXPECT_FALSE(err.isEmpty());
}

} // namespace

// An attachment announced while another thread makes it is waited for by whoever would
// take a kept one over: it is taken over once kept, and a withdrawn one lets the taker go
// on to attach by itself. Without the start's hold a kept one closes at once.
TEST_F(DbLayerTest, AnAnnouncedAttachmentIsWaitedForThenTakenOverOrLetGo)
{
    struct Case {
        const char* name;
        bool hold;
        bool attaches;   // the other thread attaches and keeps; otherwise it withdraws
        bool taken;
    };
    const Case cases[] = {
        {"kept while the start holds attachments", true, true, true},
        {"withdrawn after a failure", true, false, false},
        {"kept without the hold", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holdAttachments(c.hold);
        ConnectParams p;
        p.database = path;
        announceAttachment(path);
        // Announced, not yet kept: a taker that did not wait would find nothing.
        std::thread ahead([&] {
            QThread::msleep(200);
            if (!c.attaches) {
                withdrawAttachment(path);
                return;
            }
            auto made = std::make_unique<Database>();
            made->setParams(p);
            made->open();
            keepAttachment(std::move(made));
        });
        Database taker;
        taker.setParams(p);
        EXPECT_EQ(taker.adoptKeptAttachment(), c.taken);
        ahead.join();
        EXPECT_EQ(taker.isOpen(), c.taken);
        if (taker.isOpen()) {
            Transaction t(taker, Transaction::readParams());
            Query q(taker, t);
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM T"));
            q.open();
            EXPECT_EQ(q.field(0).asInteger(), 0);
            q.close();
            t.commit();
            taker.close();
        }
        holdAttachments(false);
    }
}

// Notes made on an attachment before it is kept go with it to whoever takes it over, each
// taken once; closing drops them. A taker that will not wait for an announced attachment
// finds none and leaves the announced one to a taker that waits.
TEST_F(DbLayerTest, NotesTravelWithAKeptAttachmentAndATakerNeedNotWait)
{
    holdAttachments(true);
    ConnectParams p;
    p.database = path;
    announceAttachment(path);
    Database early;
    early.setParams(p);
    EXPECT_FALSE(early.adoptKeptAttachment(false));
    EXPECT_FALSE(early.isOpen());

    auto made = std::make_unique<Database>();
    made->setParams(p);
    made->open();
    made->setNote(QStringLiteral("прочитане"), QStringList{QStringLiteral("001"), QStringLiteral("002")});
    keepAttachment(std::move(made));

    Database taker;
    taker.setParams(p);
    ASSERT_TRUE(taker.adoptKeptAttachment(false));
    EXPECT_EQ(taker.takeNote(QStringLiteral("прочитане")).toStringList(),
              (QStringList{QStringLiteral("001"), QStringLiteral("002")}));
    EXPECT_FALSE(taker.takeNote(QStringLiteral("прочитане")).isValid());
    EXPECT_FALSE(taker.takeNote(QStringLiteral("інше")).isValid());
    taker.setNote(QStringLiteral("інше"), 1);
    taker.close();
    EXPECT_FALSE(taker.takeNote(QStringLiteral("інше")).isValid());
    holdAttachments(false);
}

// What the engine reports of a statement or a value of the user's is told in the program's
// words, naming the column, the table, the word and its place in the statement, the value or
// the key; the engine's own text stays with the error.
TEST_F(DbLayerTest, TheEnginesFailuresOfAStatementAreToldInUkrainian)
{
    insertRows(1);
    {
        ScriptRunner runner(database);
        ASSERT_TRUE(runner
                        .run(QStringLiteral(
                            "CREATE TABLE C (ID INTEGER, P INTEGER, CONSTRAINT FK_C_T FOREIGN KEY (P) REFERENCES T(ID));"))
                        .isEmpty());
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO C (ID, P) VALUES (2, 1)"));
        q.exec();
        wt().commit();
    }
    const struct {
        const char* sql;
        const char* words;
        const char* engineHas;
    } cases[] = {
        {"SELECT NO_SUCH_COLUMN FROM T", "Поля «NO_SUCH_COLUMN» немає в таблицях запиту (рядок 1, стовпчик 8 запиту).",
         "Column unknown"},
        {"SELECT T.ID, Z.ID FROM T", "Поля «Z.ID» немає в таблицях запиту (рядок 1, стовпчик 14 запиту).", "Column unknown"},
        {"SELECT *\nFROM NO_SUCH", "Таблиці чи представлення «NO_SUCH» у базі даних немає (рядок 2, стовпчик 6 запиту).",
         "Table unknown"},
        {"SELECT * FROM NO_PROC(1)", "Процедури «NO_PROC» у базі даних немає (рядок 1, стовпчик 15 запиту).",
         "Procedure unknown"},
        {"SELECT NO_FUNC(1) FROM T", "Функції «NO_FUNC» у базі даних немає.", "Function unknown"},
        {"SELEC * FROM T", "Помилка в тексті запиту: «SELEC» тут стояти не може (рядок 1, стовпчик 1 запиту).",
         "Token unknown"},
        {"SELECT ID FROM T WHERE ЗВІТ = 1",
         "Помилка в тексті запиту: «ЗВІТ» тут стояти не може (рядок 1, стовпчик 24 запиту).", "Token unknown"},
        {"SELECT * FROM T WHERE", "Текст запиту обривається на «WHERE», не завершивши його (рядок 1, стовпчик 17 запиту).",
         "Unexpected end of command"},
        {"SELECT ID, COUNT(*) FROM T",
         "Поле списку запиту не стоїть ні в агрегатній функції (COUNT, SUM, MAX …), ні в GROUP BY.", "GROUP BY"},
        {"SELECT ID FROM T WHERE ID = (SELECT ID FROM T UNION ALL SELECT ID FROM T)",
         "Підзапит, який має дати одне значення, дав кілька рядків.", "singleton"},
        {"SELECT * FROM T WHERE ID = 'x'", "Значення «x» не можна перетворити на тип, якого воно має бути.",
         "conversion error"},
        {"SELECT 1/0 FROM T", "Ділення на нуль.", "divide by zero"},
        {"SELECT CAST(1e30 AS INTEGER) FROM T", "Число виходить за межі, які вміщує його тип.", "out of range"},
        {"UPDATE T SET NAME='123456789012345678901234567890'",
         "Текст задовгий для свого поля: вміщується 20 символів, а дано 30.", "string right truncation"},
        {"INSERT INTO T (NAME) VALUES ('x')", "Поле ID таблиці T не може бути порожнім.", "validation error"},
        {"INSERT INTO T (ID) VALUES (1)", "У таблиці T вже є запис з таким значенням ключа (ID = 1) (обмеження INTEG_2).",
         "PRIMARY or UNIQUE KEY"},
        {"INSERT INTO C (ID, P) VALUES (1, 77)",
         "Запис таблиці C посилається (P = 77) на запис, якого немає (обмеження FK_C_T).", "FOREIGN KEY"},
        {"DELETE FROM T",
         "На запис (ID = 1) посилаються записи таблиці C: його не можна стерти чи змінити його ключ (обмеження "
         "FK_C_T).",
         "FOREIGN KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            Query q(database, wt());
            q.setSql(QString::fromUtf8(c.sql));
            q.exec();
            if (q.isSelect()) q.fetchAll();
            ADD_FAILURE() << "ran";
        } catch (const DbError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.words));
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.words));
            EXPECT_TRUE(e.engineText().contains(QString::fromUtf8(c.engineHas))) << e.engineText().toStdString();
        }
        if (wt().inTransaction()) wt().rollback();
    }
    // A failure the program has no words of its own for keeps the engine's.
    try {
        Query q(database, wt());
        q.setSql(QStringLiteral("DROP TABLE NO_SUCH_TABLE"));
        q.exec();
        ADD_FAILURE() << "ran";
    } catch (const DbError& e) {
        EXPECT_EQ(e.text(), e.engineText());
        EXPECT_FALSE(e.text().isEmpty());
    }
}
