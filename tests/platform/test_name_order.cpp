// Names in the order of the database's Ukrainian collation: db::compareNames against
// ORDER BY ... COLLATE WIN1251_UA of a real embedded Firebird database.
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/NameOrder.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

using namespace db;

namespace {

class NameOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        path = testsupport::tempDir() + QStringLiteral("/names-%1.fdb").arg(++n);
        QFile::remove(path);
        ConnectParams p;
        p.database = path;
        database.create(p, 8192, false);
        ScriptRunner runner(database);
        const auto errors = runner.run(QStringLiteral(
            "CREATE TABLE NAMES (ID INTEGER NOT NULL, NAME VARCHAR(60) CHARACTER SET WIN1251);"));
        ASSERT_TRUE(errors.isEmpty()) << errors.first().message.toStdString();
    }
    void TearDown() override
    {
        database.close();
        QFile::remove(path);
    }

    // The names' indexes as the database lists them, the index breaking ties.
    std::vector<int> databaseOrder(const QStringList& names)
    {
        Transaction write(database, Transaction::writeParams());
        {
            Query q(database, write);
            q.setSql(QStringLiteral("DELETE FROM NAMES"));
            q.exec();
            q.setSql(QStringLiteral("INSERT INTO NAMES (ID, NAME) VALUES (:ID, :NAME)"));
            for (int i = 0; i < names.size(); ++i) {
                q.setParam(QStringLiteral("ID"), i);
                q.setParam(QStringLiteral("NAME"), names[i]);
                q.exec();
            }
        }
        write.commit();
        Transaction read(database, Transaction::readParams());
        Query q(database, read);
        q.setSql(QStringLiteral("SELECT ID FROM NAMES ORDER BY NAME COLLATE WIN1251_UA, ID"));
        q.open();
        std::vector<int> order;
        for (; !q.eof(); q.next()) order.push_back(q.field(0).asInteger());
        return order;
    }

    // The same by db::compareNames.
    static std::vector<int> ourOrder(const QStringList& names)
    {
        std::vector<int> order(names.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compareNames(names[a], names[b]) < 0; });
        return order;
    }

    static QStringList inOrder(const QStringList& names, const std::vector<int>& order)
    {
        QStringList list;
        for (const int i : order) list << names[i];
        return list;
    }

    void expectTheDatabasesOrder(const QStringList& names)
    {
        const std::vector<int> theirs = databaseOrder(names);
        ASSERT_EQ(theirs.size(), size_t(names.size()));
        const std::vector<int> ours = ourOrder(names);
        if (theirs == ours) return;
        // The first place they part, with the names around it.
        size_t at = 0;
        while (theirs[at] == ours[at]) ++at;
        const size_t from = at > 2 ? at - 2 : 0;
        QStringList a, b;
        for (size_t i = from; i < std::min(theirs.size(), at + 3); ++i) {
            a << QLatin1Char('[') + names[theirs[i]] + QLatin1Char(']');
            b << QLatin1Char('[') + names[ours[i]] + QLatin1Char(']');
        }
        ADD_FAILURE() << "at " << at << "\n database: " << a.join(u' ').toStdString()
                      << "\n ours:     " << b.join(u' ').toStdString();
    }

    // Every character of the code page (0x98 has none).
    static QString codePage()
    {
        QString all;
        for (int b = 1; b < 256; ++b) {
            if (b == 0x98) continue;
            const char c = char(b);
            all += fromCp1251(&c, 1);
        }
        return all;
    }

    QString path;
    Database database;
};

// A small deterministic generator: the same names on every run.
struct Lcg {
    std::uint32_t state;
    int next(int bound)
    {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % std::uint32_t(bound));
    }
};

} // namespace

TEST_F(NameOrderTest, UkrainianNamesFollowTheAlphabetWhateverTheirCase)
{
    const QStringList alphabet = QString::fromUtf8("А Б В Г Ґ Д Е Є Ж З И І Ї Й К Л М Н О П Р С Т У Ф Х Ц Ч Ш Щ Ь Ю Я")
                                     .split(u' ');
    QStringList names;
    for (int i = alphabet.size() - 1; i >= 0; --i) names << alphabet[i];
    EXPECT_EQ(inOrder(names, ourOrder(names)), alphabet);
    EXPECT_EQ(inOrder(names, databaseOrder(names)), alphabet);

    // Firms as a user types them: the letter decides, not its case nor its code.
    const QStringList firms = QString::fromUtf8("їжак лісовий|Антон|барвінок|Іволга|Ґанок|Єнот|Їжак|Барвінок|"
                                                "гарбуз|Євроторг|Zeta|alpha|1С Бухгалтерія|п'ять|пята|Пятниця")
                                  .split(u'|');
    const QStringList expected = QString::fromUtf8("1С Бухгалтерія|alpha|Zeta|Антон|барвінок|Барвінок|гарбуз|Ґанок|"
                                                   "Євроторг|Єнот|Іволга|Їжак|їжак лісовий|п'ять|пята|Пятниця")
                                     .split(u'|');
    EXPECT_EQ(inOrder(firms, ourOrder(firms)), expected);
    EXPECT_EQ(inOrder(firms, databaseOrder(firms)), expected);
}

TEST_F(NameOrderTest, CaseBlanksAndSignsDecideAsTheDatabaseDecides)
{
    struct Case {
        const char* names;   // "|"-separated, in the order the database lists them
    };
    const Case cases[] = {
        // The letters decide over the whole text; case only between texts of the same
        // letters, small first from the left.
        {"аб|аБ|Аб|АБ|абв|Абв"},
        {"ab|aB|Ab|AB|ac"},
        // A sign or a blank is weaker than any letter or digit.
        {"а б|а в|а'б|а,б|а-б|а.б|а0|аа|аб"},
        // A shorter text before the longer one it begins.
        {"аб|абв|абвг"},
        // Latin before Cyrillic; digits before both.
        {"9|Z|а"},
        // The underscore and the typographic signs after every letter.
        {"я|_|«|№"},
    };
    for (const Case& c : cases) {
        const QStringList expected = QString::fromUtf8(c.names).split(u'|');
        QStringList names = expected;
        std::reverse(names.begin(), names.end());
        SCOPED_TRACE(c.names);
        EXPECT_EQ(inOrder(names, databaseOrder(names)), expected);
        EXPECT_EQ(inOrder(names, ourOrder(names)), expected);
    }
    // Blanks at the end do not count: the next sort key (here the index) decides.
    const QStringList blanks = QString::fromUtf8("абв |абв|аб в|абв  ").split(u'|');
    EXPECT_EQ(databaseOrder(blanks), (std::vector<int>{2, 0, 1, 3}));
    EXPECT_EQ(ourOrder(blanks), (std::vector<int>{2, 0, 1, 3}));
    // Ґ, Є, І and Ї weigh only as capitals in the case step: "Її" and "їЇ" tie.
    EXPECT_EQ(compareNames(QString::fromUtf8("Її"), QString::fromUtf8("їЇ")), 0);
    EXPECT_LT(compareNames(QString::fromUtf8("її"), QString::fromUtf8("Її")), 0);
    EXPECT_EQ(compareNamesIgnoringCase(QString::fromUtf8("АБВ"), QString::fromUtf8("абв ")), 0);
    EXPECT_LT(compareNamesIgnoringCase(QString::fromUtf8("Абв"), QString::fromUtf8("абг")), 0);
    expectTheDatabasesOrder(QString::fromUtf8("Її|їЇ|її|ЇЇ|їїЇ|ЇЇї|Їїї|Ґа|ґА|ҐА|гА|Га|ЄєЄ|єЄє|ІіІ|іІі").split(u'|'));
}

TEST_F(NameOrderTest, EveryCharacterOfTheCodePageSortsAsTheDatabaseSortsIt)
{
    const QString all = codePage();
    QStringList names;
    for (const QChar c : all) {
        names << QString(c);                                     // alone
        names << QString::fromUtf8("а") + c + QString::fromUtf8("б");   // between letters
        names << QString::fromUtf8("а") + c + QString::fromUtf8("а");
        names << QString(c) + QString::fromUtf8("Ї");            // before a capital
        const QString pair = QString(c).toUpper() + QString(c).toLower();   // a letter and its pair
        if (!isCp1251Representable(pair)) continue;                       // µ: its capital is Greek
        names << pair << QString(c).toLower() + QString(c).toUpper();
    }
    expectTheDatabasesOrder(names);
}

TEST_F(NameOrderTest, MixedNamesSortAsTheDatabaseSortsThem)
{
    const QString alphabets[] = {
        codePage(),
        QString::fromUtf8("aAbB 'ґҐгГєЄеЕіІїЇиИ-.,_09аАяЯ"),
        QString::fromUtf8("їЇ ґҐ"),
        QString::fromUtf8("аА бБ"),
    };
    Lcg random{20240601u};
    for (const QString& alphabet : alphabets) {
        QStringList names;
        for (int i = 0; i < 600; ++i) {
            QString name;
            const int length = random.next(9);
            for (int k = 0; k < length; ++k) name += alphabet.at(random.next(int(alphabet.size())));
            names << name;
        }
        SCOPED_TRACE(alphabet.left(40).toStdString());
        expectTheDatabasesOrder(names);
    }
}
