// Goods lines: a new line copies a goods item of the directory, and a document's lines
// read as one text.
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using testsupport::SessionTest;
using data::MemDataSet;

namespace {

// These tests check how a goods item becomes a document line and how lines become one text. SetUp
// stores item 501 in TOVAR and gives the in-memory set `lines` the columns of DOC_TOVAR without
// rows. AddGoodsLine then appends to that set from a query or from another in-memory set, and
// GoodsListText reads the set, or an open query, back as text. Besides the values, the tests watch
// the state a call leaves behind: record count, current record, Browse state and enabled controls.
class GoodsLinesTest : public SessionTest {
protected:
    // The base goes first because the steps below already work through td1.
    void SetUp() override
    {
        SessionTest::SetUp();
        // An ordered item whose first parameter is hidden and carries a value of its own.
        QStringList fields = {"TV_KEY_ID", "TV_SNAME", "TV_LNAME", "TV_RNAME", "TV_UNIT", "TV_KIND", "TV_CODE",
                              "TV_UKTZED", "TV_LOCAL_TAXES", "TV_VAT_VAL", "TV_NR_VAL", "TV_INPRICE", "TV_IS_ZAKAZ",
                              "TV_VAT_RATE", "TV_P1_NAME", "TV_P1", "TV_P1_HIDDEN", "TV_P10_NAME", "TV_P10_HIDDEN",
                              "TV_FORMULA_INPRICE", "TV_FORMULA_PRICE", "TV_FORMULA_NUMBER", "TV_CURRENCY"};
        // Values pair with the field names by position. TV_IS_ZAKAZ, TV_P1, TV_VAT_RATE and
        // TV_CURRENCY are filled so that a copy of them into the line would show, and TV_CAT_ID is
        // left out to give an item without category.
        QVariantList values = {501, "Стіл", "Стіл письмовий", "Стол письменный", "шт", "Меблі", "ST-1",
                               "9403", -1, 20.0, 5.0, 1234.56, -1,
                               "02", "Колір", "білий", -1, "Розмір", 0,
                               "P*0.8", "P*1.2", "N+1", "USD"};
        ASSERT_TRUE(td1->InsertRecord("TOVAR", fields, values, true));
        lines = std::make_unique<MemDataSet>();
        // The key is one that no row has: only the columns are wanted, since the tests count lines
        // from zero.
        auto structure = openQuery("SELECT * FROM DOC_TOVAR WHERE TT_KEY_ID = -1");
        lines->loadFromQuery(*structure);
    }
    // The caller owns the opened query and must keep it for as long as its rows are read.
    std::unique_ptr<db::Query> openQuery(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        return q;
    }
    // Checks the current record of the set, so the caller must stand on the new line. TT_UNIT has
    // to be the item's own unit, not one given as an extra.
    void expectCopiedItem(const MemDataSet& line) const
    {
        // The item itself has -1 here, so 0 shows that the line does not take the flag over.
        EXPECT_EQ(line.value("TT_IS_ZAKAZ").toInt(), 0);
        EXPECT_EQ(line.asInteger("TT_TOVAR_ID"), 501);
        EXPECT_EQ(line.value("TT_CAT_ID").toInt(), 0);  // an item without category: 0
        // A null also reads as 0 through toInt, so only this check tells a stored 0 from an empty
        // field.
        EXPECT_FALSE(line.isNull("TT_CAT_ID"));
        const QList<QPair<const char*, QString>> texts = {
            {"TT_SNAME", "Стіл"},    {"TT_LNAME", "Стіл письмовий"}, {"TT_RNAME", "Стол письменный"},
            {"TT_UNIT", "шт"},       {"TT_KIND", "Меблі"},           {"TT_CODE", "ST-1"},
            {"TT_UKTZED", "9403"},   {"TT_P1_NAME", "Колір"},        {"TT_P10_NAME", "Розмір"},
            {"TT_FORMULA_INPRICE", "P*0.8"}, {"TT_FORMULA_PRICE", "P*1.2"}, {"TT_FORMULA_NUMBER", "N+1"},
        };
        for (const auto& t : texts) EXPECT_EQ(line.asString(t.first), t.second) << t.first;
        EXPECT_EQ(line.asInteger("TT_LOCAL_TAXES"), -1);
        EXPECT_EQ(line.asInteger("TT_P1_HIDDEN"), -1);
        EXPECT_EQ(line.asInteger("TT_P10_HIDDEN"), 0);
        EXPECT_DOUBLE_EQ(line.asFloat("TT_VAT_VAL"), 20.0);
        EXPECT_DOUBLE_EQ(line.asFloat("TT_NR_VAL"), 5.0);
        EXPECT_DOUBLE_EQ(line.asFloat("TT_INPRICE"), 1234.56);
        // Not copied: the parameter values and the VAT rate.
        EXPECT_TRUE(line.isNull("TT_P1"));
        // The item has "білий" and "02" in these two fields, so nulls here can't come from an
        // empty source.
        EXPECT_TRUE(line.isNull("TT_VAT_RATE"));
    }
    std::unique_ptr<MemDataSet> lines;
};

} // namespace

TEST_F(GoodsLinesTest, AddGoodsLineCopiesTheItemAndWritesTheLineValues)
{
    auto item = openQuery("SELECT * FROM TOVAR WHERE TV_KEY_ID = 501");
    // Extra names and values pair by position: TT_DOC_ID gets 7 and TT_UNIT gets "ящик".
    TD1::AddGoodsLine(*item, *lines, 3, 100.5, 120, 10, "UAH", {"TT_DOC_TABLE", "TT_DOC_ID", "TT_UNIT"},
                      {"SCHET", 7, "ящик"});
    ASSERT_EQ(lines->recordCount(), 1);
    // The line is already posted when the call returns; the caller has nothing to finish.
    EXPECT_EQ(lines->state(), MemDataSet::State::Browse);
    EXPECT_DOUBLE_EQ(lines->asFloat("TT_NUMBER"), 3.0);
    EXPECT_DOUBLE_EQ(lines->asFloat("TT_PRICE"), 100.5);
    EXPECT_DOUBLE_EQ(lines->asFloat("TT_PRICE0"), 120.0);
    EXPECT_DOUBLE_EQ(lines->asFloat("TT_DISCOUNT"), 10.0);
    EXPECT_EQ(lines->asString("TT_CURRENCY"), "UAH");
    EXPECT_EQ(lines->asString("TT_DOC_TABLE"), "SCHET");
    EXPECT_EQ(lines->asInteger("TT_DOC_ID"), 7);
    // The item's unit is "шт", so "ящик" survives only if the extras are written after the copy.
    EXPECT_EQ(lines->asString("TT_UNIT"), QStringLiteral("ящик"));  // the extras come last
    // Puts the item's unit back, as expectCopiedItem compares it.
    lines->edit();
    lines->setValue("TT_UNIT", "шт");
    lines->post();
    expectCopiedItem(*lines);

    // From an in-memory copy of the item; a pending edit of the lines is posted first.
    MemDataSet memItem;
    memItem.loadFromQuery(*item);
    // The quantity goes from 3 to 4 and is deliberately left unposted before the next call.
    lines->edit();
    lines->setValue("TT_NUMBER", 4);
    TD1::AddGoodsLine(memItem, *lines, 1, 2, 3, 0, "UAH");
    ASSERT_EQ(lines->recordCount(), 2);
    // Records count from 0, so the second line is current and expectCopiedItem looks at it, not at
    // the first.
    EXPECT_EQ(lines->recNo(), 1);
    expectCopiedItem(*lines);
    // Record 0 holds 4, so the pending edit was kept and not dropped by the append.
    EXPECT_DOUBLE_EQ(lines->value(0, lines->fieldIndex("TT_NUMBER")).toDouble(), 4.0);

    // The line goes to the database as it is.
    td1->RunWrite([&] {
        for (lines->first(); !lines->eof(); lines->next()) {
            QStringList names;
            QVariantList values;
            for (const char* f : {"TT_DOC_TABLE", "TT_DOC_ID", "TT_TOVAR_ID", "TT_IS_ZAKAZ", "TT_NUMBER", "TT_SNAME"}) {
                names << f;
                values << lines->value(f);
            }
            td1->InsertRecord("DOC_TOVAR", names, values, false);
        }
    });
    // In SQL a null never equals 0, so a count of 2 also proves that both lines carry a real 0 in
    // TT_IS_ZAKAZ.
    auto saved = openQuery("SELECT COUNT(*) AS N FROM DOC_TOVAR WHERE TT_TOVAR_ID = 501 AND TT_IS_ZAKAZ = 0");
    EXPECT_EQ(saved->field("N").asInteger(), 2);
}

// Three bad calls: an unknown extra field, a name without a value, and an item query with no row.
// After each of them the set must hold no line.
TEST_F(GoodsLinesTest, AddGoodsLineLeavesNoHalfLineBehind)
{
    auto item = openQuery("SELECT * FROM TOVAR WHERE TV_KEY_ID = 501");
    EXPECT_ANY_THROW(TD1::AddGoodsLine(*item, *lines, 1, 1, 1, 0, "UAH", {"NO_SUCH_FIELD"}, {1}));
    EXPECT_EQ(lines->recordCount(), 0);
    // Back in Browse, the set has no unfinished append that a later post could store.
    EXPECT_EQ(lines->state(), MemDataSet::State::Browse);
    EXPECT_THROW(TD1::AddGoodsLine(*item, *lines, 1, 1, 1, 0, "UAH", {"TT_DOC_ID"}, {}), ProgramError);
    EXPECT_EQ(lines->recordCount(), 0);

    auto none = openQuery("SELECT * FROM TOVAR WHERE TV_KEY_ID = -5");
    EXPECT_THROW(TD1::AddGoodsLine(*none, *lines, 1, 1, 1, 0, "UAH"), ProgramError);
    EXPECT_EQ(lines->recordCount(), 0);
}

TEST_F(GoodsLinesTest, GoodsListTextListsNamedLinesWithQuantityAndVisibleParameters)
{
    // The quantity is a QVariant so that a case can leave it null. A parameter's place in the list
    // gives its number in the field names.
    struct Line {
        QString name;
        QVariant number;
        QString unit;
        QList<std::tuple<QString, QString, int>> params;  // name, value, hidden
    };
    struct Case {
        const char* what;
        QList<Line> lines;
        QString expected;
    };
    // In the first case the third parameter has hidden = -1, so only the first two reach the
    // brackets. Quantities 0 and -1 leave just the name, while 0.5 is still shown.
    const QList<Case> cases = {
        {"quantity and two visible parameters, the hidden third left out",
         {{"Стіл", 2, "шт", {{"Колір", "білий", 0}, {"Розмір", "XL", 0}, {"Код", "7", -1}}}},
         QStringLiteral("Стіл - 2 шт (Колір: білий, Розмір: XL)")},
        {"no quantity part at 0 or below",
         {{"Послуга", 0, "год", {}}, {"Повернення", -1, "шт", {}}},
         QStringLiteral("Послуга; Повернення")},
        {"a fraction keeps its quantity", {{"Цвяхи", 0.5, "кг", {}}}, QStringLiteral("Цвяхи - 0.5 кг")},
        {"a line without a name is left out",
         {{"", 5, "шт", {{"Колір", "червоний", 0}}}, {"Шафа", 1, "шт", {}}},
         QStringLiteral("Шафа - 1 шт")},
        {"a parameter without name or value is left out",
         {{"Крісло", QVariant(), "шт", {{"", "синій", 0}, {"Розмір", "", 0}, {"Матеріал", "шкіра", 0}}}},
         QStringLiteral("Крісло (Матеріал: шкіра)")},
        {"nothing listed: no separator", {{"", 1, "шт", {}}}, QString()},
        {"no lines", {}, QString()},
    };
    for (const Case& c : cases) {
        // Drops the lines of the case before; the columns stay.
        lines->emptyDataSet();
        for (const Line& l : c.lines) {
            lines->append();
            lines->setValue("TT_SNAME", l.name);
            lines->setValue("TT_NUMBER", l.number);
            lines->setValue("TT_UNIT", l.unit);
            for (int p = 0; p < l.params.size(); ++p) {
                // Fields count from 1: p = 0 fills TT_P1_NAME, TT_P1 and TT_P1_HIDDEN.
                const QString n = QString::number(p + 1);
                lines->setValue("TT_P" + n + "_NAME", std::get<0>(l.params[p]));
                lines->setValue("TT_P" + n, std::get<1>(l.params[p]));
                lines->setValue("TT_P" + n + "_HIDDEN", std::get<2>(l.params[p]));
            }
            lines->post();
        }
        // An empty set has record number -1. Otherwise the set is moved to its first line, away
        // from the last one posted, so that a walk that doesn't return is noticed.
        const int position = lines->isEmpty() ? -1 : 0;
        if (position == 0) lines->first();
        EXPECT_EQ(TD1::GoodsListText("TT_SNAME", "; ", *lines), c.expected) << c.what;
        EXPECT_EQ(lines->recNo(), position) << c.what;
        // Controls left disabled would stop attached views from following the set.
        EXPECT_FALSE(lines->controlsDisabled()) << c.what;
    }
}

TEST_F(GoodsLinesTest, GoodsListTextReadsADocumentsLinesFromTheDatabase)
{
    td1->RunWrite([&] {
        const QStringList names = {"TT_KEY_ID", "TT_DOC_TABLE", "TT_DOC_ID", "TT_SNAME", "TT_NUMBER", "TT_UNIT",
                                   "TT_P1_NAME", "TT_P1", "TT_P2_NAME", "TT_P2", "TT_P2_HIDDEN"};
        // TT_P1_HIDDEN is not written for these rows, and the first parameter is still listed; the
        // second has -1 and is not.
        td1->InsertRecord("DOC_TOVAR", names, {1, "SCHET", 9, "Стіл", 2, "шт", "Колір", "білий", "Код", "7", -1}, false);
        td1->InsertRecord("DOC_TOVAR", names, {2, "SCHET", 9, "Доставка", 0, "", "", "", "", "", 0}, false);
        td1->InsertRecord("DOC_TOVAR", names, {3, "SCHET", 8, "Чужий", 1, "шт", "", "", "", "", 0}, false);
    });
    // Document 8 is kept out by this condition, not by GoodsListText, which takes the rows it is
    // given. The ORDER BY makes the order of the text certain.
    auto q = openQuery("SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE = 'SCHET' AND TT_DOC_ID = 9 ORDER BY TT_KEY_ID");
    EXPECT_EQ(TD1::GoodsListText("TT_SNAME", "\n", *q), QStringLiteral("Стіл - 2 шт (Колір: білий)\nДоставка"));
    // The query too is back on its first row after being read to the end.
    EXPECT_EQ(q->recNo(), 0);
}
