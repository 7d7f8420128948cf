// Template variables: the constant tables, the lists and lookups, and their copy
// in table FIELDS on a database created from sql/.
#include "core/data/ReportVariables.h"
#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Checks three constant tables, the report variables, the goods-row variables and the template
// functions, first by themselves and then through the code that reads them. The plain tests pin
// row counts, uniqueness and captions, the lookups between column and variable in both directions,
// the two list builders and the column titles. The FieldsTableTest cases run on a session
// database: they compare column names with the real schema, then have RewriteFieldsTable fill
// FIELDS and read it back against the same constant tables. Row order matters throughout, because
// lists, duplicates and the rows of FIELDS are all expected at their first place in table order.
QString rvtText(const char* utf8) { return QString::fromUtf8(utf8); }

// Scans from the front and compares exactly, so a column that occurs twice yields its first row.
// The loop variable is a reference, so the returned address is that of the table's own element and
// stays usable after the loop. An unknown column gives nullptr, which callers must check before
// use.
const ReportVariableRow* rvtRowOf(const char* column)
{
    for (const auto& row : reportVariableRows())
        if (qstrcmp(row.column, column) == 0) return &row;
    return nullptr;
}

// Starts from an empty list because ListTemplateVariables appends to what it is given; the result
// therefore holds just the variables of the asked tables. An empty tables argument asks for every
// table.
QStringList rvtTemplateVariables(const QStringList& tables)
{
    QStringList list;
    TD1::ListTemplateVariables(tables, list);
    return list;
}

QStringList rvtReportParams(const QStringList& tables)
{
    // The seeded line must disappear: ListReportParams clears its output first. If it appended
    // instead, this line would stand at index 0 and shift every position the callers check.
    QStringList list{QStringLiteral("стара лінія")};
    TD1::ListReportParams(tables, list);
    return list;
}

} // namespace

TEST(ReportVariables, TablesHoldTheirRowsOverKnownTables)
{
    // These sizes are asserted, not merely expected, because the loop below indexes
    // goodsRowVariables up to 61 and would read past the end of a shorter table.
    ASSERT_EQ(reportVariableRows().size(), 606u);
    ASSERT_EQ(goodsRowVariables().size(), 62u);
    ASSERT_EQ(templateFunctions().size(), 10u);

    QSet<QString> known;
    for (const auto& t : tableDictRows()) known.insert(rvtText(t.name));
    ASSERT_TRUE(known.contains(QStringLiteral("DOC_TOVAR")));

    // The stand-number labels have a table of their own (checked against the database
    // below) but no entry in the table dictionary.
    known.insert(QStringLiteral("STAND_NUM"));

    QSet<QString> tables;
    for (const auto& row : reportVariableRows()) {
        EXPECT_TRUE(known.contains(rvtText(row.table))) << row.table << " of " << row.column;
        EXPECT_STRNE(row.column, "");
        EXPECT_STRNE(row.variable, "");
        tables.insert(rvtText(row.table));
    }
    EXPECT_EQ(tables.size(), 44);
    // The first and last rows pin the order as well as the content. Order is part of the contract,
    // since list positions and the key order of FIELDS follow it.
    EXPECT_STREQ(reportVariableRows().front().column, "CI_STATETP_SNAME");
    EXPECT_STREQ(reportVariableRows().back().column, "F20F");

    for (int i = 0; i < 62; ++i) {
        const auto& row = goodsRowVariables()[i];
        // The 62 goods rows fall into three runs: 0 to 38 belong to the document sum, 39 to 41 to
        // the tax invoice sum, and 42 to 61 are the numbered fields without caption or notes. A
        // TT_ row inserted in the middle moves these borders and the counts used in the tests
        // below.
        if (i < 42) {
            EXPECT_TRUE(QByteArray(row.column).startsWith("TT_")) << row.column;
            EXPECT_STRNE(row.caption, "") << row.column;
            EXPECT_STREQ(row.notes, i < 39 ? "Поле зі списку товарів, що формують суму документу"
                                           : "Поле зі списку товарів, що формують суму податкової")
                << row.column;
        } else {
            // The number follows from the position: i = 42 gives F1F and i = 61 gives F20F. Column
            // and variable are the same text here, unlike in the TT_ rows.
            const QByteArray name = "F" + QByteArray::number(i - 41) + "F";
            EXPECT_EQ(QByteArray(row.column), name);
            EXPECT_EQ(QByteArray(row.variable), name);
            EXPECT_STREQ(row.caption, "");
            EXPECT_STREQ(row.notes, "");
        }
    }
    for (const auto& row : templateFunctions()) {
        EXPECT_TRUE(QByteArray(row.column).startsWith('_')) << row.column;
        EXPECT_TRUE(rvtText(row.variable).endsWith(QStringLiteral("(*)"))) << row.column;
        EXPECT_TRUE(rvtText(row.caption).startsWith(QStringLiteral("Функція: "))) << row.column;
    }
}

TEST(ReportVariables, ColumnsAndVariablesAreUniqueButTheDoubledContractRow)
{
    // A missing key starts at zero, so after the loop each value is the number of rows with that
    // text. Exactly one column and its variable may reach 2; any other repeat would make a lookup
    // depend on row order.
    QHash<QString, int> columns, variables;
    for (const auto& row : reportVariableRows()) {
        ++columns[rvtText(row.column)];
        ++variables[rvtText(row.variable)];
    }
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        EXPECT_EQ(it.value(), it.key() == QLatin1String("SIN_DOGOVOR") ? 2 : 1) << it.key().toStdString();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        EXPECT_EQ(it.value(), it.key() == QStringLiteral("СчетВхДоговор") ? 2 : 1) << it.key().toStdString();

    // Uniqueness is checked by size: a set as large as its table means that no text was dropped as
    // a repeat. It holds within each table only, as F1F to F20F stand among the report variables
    // too.
    QSet<QString> goodsColumns, goodsVariables, identifiers, templateNames;
    for (const auto& row : goodsRowVariables()) {
        goodsColumns.insert(rvtText(row.column));
        goodsVariables.insert(rvtText(row.variable));
    }
    for (const auto& row : templateFunctions()) {
        identifiers.insert(rvtText(row.column));
        templateNames.insert(rvtText(row.variable));
    }
    EXPECT_EQ(goodsColumns.size(), 62);
    EXPECT_EQ(goodsVariables.size(), 62);
    EXPECT_EQ(identifiers.size(), 10);
    EXPECT_EQ(templateNames.size(), 10);

    // The two contract rows differ only in their captions, the order-form one first.
    QStringList captions;
    for (const auto& row : reportVariableRows())
        if (qstrcmp(row.column, "SIN_DOGOVOR") == 0) captions << rvtText(row.caption);
    EXPECT_EQ(captions, QStringList({QStringLiteral("Замовлення у рахунку"),
                                     QStringLiteral("Основа для рахунку (номер договору або рахунку)")}));
}

TEST(ReportVariables, CaptionsAndNotesOfTellingRows)
{
    // The check runs one way: a row captioned as a parameter must have a column ending in
    // TP_SNAME. The total keeps the loop from passing on nothing if the caption text were changed
    // in the table.
    int parameterRows = 0;
    for (const auto& row : reportVariableRows())
        if (qstrcmp(row.caption, "Параметр") == 0) {
            ++parameterRows;
            EXPECT_TRUE(QByteArray(row.column).endsWith("TP_SNAME")) << row.column;
        }
    EXPECT_EQ(parameterRows, 22);

    struct Case {
        const char* column;
        const char* caption;
        const char* notes;  // nullptr: any non-empty note
    };
    const Case cases[] = {
        {"PK_PRIORITYTP_SNAME", "Параметр", ""},
        {"D_VAT_RATE", "Ставка ПДВ", nullptr},
        {"VP_VAT_RATE", "Ставка ПДВ", nullptr},
        {"D_VAT_VAL", "Величина ПДВ", ""},
        {"P_NR_VAL", "Величина ПзР", ""},
        {"D_P1", "", "Довільне текстове значення"},
        {"PK_P5", "", "Довільне текстове значення"},
        {"M_P3", "", "Додатковий текстовий параметр"},
        {"F_P1", "", ""},
        {"U_EMAIL", "", "Поле відповідального користувача документу або фірми"},
        {"U_SNAME", "", "Поле відповідального користувача документу або фірми"},
        {"F_B_BUCHDATA", "", "Формується кнопкою: Сформувати"},
        {"S_TOTAL", "", ""},
        {"NETVAT_TOTAL", "", ""},
    };
    for (const Case& c : cases) {
        const ReportVariableRow* row = rvtRowOf(c.column);
        // Asserted because the row is dereferenced right below; a column missing from the table
        // ends the test here instead of crashing it.
        ASSERT_NE(row, nullptr) << c.column;
        EXPECT_STREQ(row->caption, c.caption) << c.column;
        if (c.notes) {
            EXPECT_STREQ(row->notes, c.notes) << c.column;
        } else {
            // A null note in the case stands for a longer text that is not compared word for word.
            // It must still name all four quoted values, so rewording is free but dropping a value
            // is not.
            const QString notes = rvtText(row->notes);
            for (const char* value : {"\"+\"", "\"01\"", "\"02\"", "\"-\""})
                EXPECT_TRUE(notes.contains(QLatin1String(value))) << c.column << " " << value;
        }
    }
}

TEST(ReportVariables, ColumnByVariable)
{
    // Outer underscores are taken off before the lookup, and a name found nowhere comes back
    // stripped rather than empty, as "_Невідома_" gives "Невідома". Function names match on a
    // part: "_СуммаСловамиУкр(_СчетСумма_)_" is cut to "СуммаСловамиУкр(", which is contained in
    // "СуммаСловамиУкр(*)". Strings of underscores alone are returned unchanged.
    const struct {
        const char* variable;
        const char* column;
    } cases[] = {
        {"СчетСумма", "S_TOTAL"},
        {"_СчетСумма_", "S_TOTAL"},
        {"_СчетСумма", "S_TOTAL"},             // no closing underscore: the rest is the name
        {"ТоварЦена", "TT_PRICE"},
        {"_ТоварЦена_", "TT_PRICE"},
        {"СчетВхДоговор", "SIN_DOGOVOR"},
        {"СуммаСловамиУкр", "_SumByWordsUkr"},   // part of the template name
        {"СуммаСловамиУкр(*)", "_SumByWordsUkr"},
        {"_СуммаСловамиУкр(_СчетСумма_)_", "_SumByWordsUkr"},  // cut at the inner underscore
        {"_Невідома_", "Невідома"},
        {"Невідома", "Невідома"},
        {"_Дві__частини_", "Дві_частини"},      // a doubled underscore stands for one
        {"F7F", "F7F"},
        {"схетсумма", "схетсумма"},               // exact comparison
        {"", ""},                                 // empty matches no function
        {"_", "_"},
        {"__", "__"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TD1::ColumnByVariable(rvtText(c.variable)), rvtText(c.column)) << c.variable;
}

TEST(ReportVariables, VariableByColumn)
{
    // The quoted flag puts one underscore on each side, for functions as well: "СуммаДеньгами(*)"
    // becomes "_СуммаДеньгами(*)_". An unknown column gives an empty string even when quoted,
    // never a bare pair of underscores. This differs from ColumnByVariable, which hands an unknown
    // name back.
    const struct {
        const char* column;
        bool quoted;
        const char* variable;
    } cases[] = {
        {"S_TOTAL", true, "_СчетСумма_"},
        {"S_TOTAL", false, "СчетСумма"},
        {"TT_PRICE", false, "ТоварЦена"},
        {"TT_KOREG_REASON", true, "_ТоварНалоговаяКоррПричина_"},
        {"_FormatMoney", false, "СуммаДеньгами(*)"},
        {"_FormatMoney", true, "_СуммаДеньгами(*)_"},
        {"SIN_DOGOVOR", false, "СчетВхДоговор"},
        {"F3F", false, "F3F"},
        {"NO_SUCH_COLUMN", true, ""},
        {"s_total", false, ""},
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TD1::VariableByColumn(rvtText(c.column), c.quoted), rvtText(c.variable)) << c.column;
}

TEST(ReportVariables, TemplateVariablesOfOneTable)
{
    // The list already holds an entry to show that the call appends and keeps what was there, in
    // contrast to ListReportParams.
    QStringList list{QStringLiteral("_Своя_")};
    TD1::ListTemplateVariables({QStringLiteral("STAND_NUM")}, list);
    EXPECT_EQ(list, QStringList({QStringLiteral("_Своя_"), QStringLiteral("_СтендНомерПрефикс_"),
                                 QStringLiteral("_СтендНомерТекст_"), QStringLiteral("_СтендНомерСуффикс_"),
                                 QStringLiteral("_СтендНомерП1_"), QStringLiteral("_СтендНомерП2_")}));

    const QStringList goods = rvtTemplateVariables({QStringLiteral("DOC_TOVAR")});
    // Each of the 62 goods rows yields two entries side by side, one ending in 1 and one in NNN,
    // hence 124. Row r stands at indexes 2r and 2r + 1, so the last row, 61, ends at 123.
    ASSERT_EQ(goods.size(), 124);
    EXPECT_EQ(goods[0], QStringLiteral("_ТоварПолноеНазвание1_"));
    EXPECT_EQ(goods[1], QStringLiteral("_ТоварПолноеНазваниеNNN_"));
    EXPECT_EQ(goods[123], QStringLiteral("_F20FNNN_"));

    // Tables compare exactly; the goods rows come after the dictionary rows.
    EXPECT_TRUE(rvtTemplateVariables({QStringLiteral("stand_num")}).isEmpty());
    const QStringList both = rvtTemplateVariables({QStringLiteral("DOC_TOVAR"), QStringLiteral("STAND_NUM")});
    // Five stand-number variables plus 124 goods entries. DOC_TOVAR is asked for first but comes
    // second, so the order of the argument does not decide the order of the result.
    ASSERT_EQ(both.size(), 129);
    EXPECT_EQ(both[4], QStringLiteral("_СтендНомерП2_"));
    EXPECT_EQ(both[5], QStringLiteral("_ТоварПолноеНазвание1_"));

    // Every table: doubles stay.
    const QStringList all = rvtTemplateVariables({});
    EXPECT_EQ(all.size(), 606 + 124);
    EXPECT_EQ(all.count(QStringLiteral("_СчетВхДоговор_")), 2);
}

TEST(ReportVariables, TaxInvoiceColumnsBelongToIncomingTaxInvoices)
{
    const QString tara = QStringLiteral("_НалоговаяВхСуммаТара_");
    const QString transport = QStringLiteral("_НалоговаяВхСуммаТранспорт_");
    const QStringList incoming = rvtTemplateVariables({QStringLiteral("NALOGIN")});
    EXPECT_TRUE(incoming.contains(tara));
    EXPECT_TRUE(incoming.contains(transport));
    const QStringList outgoing = rvtTemplateVariables({QStringLiteral("NALOG")});
    EXPECT_FALSE(outgoing.contains(tara));
    EXPECT_FALSE(outgoing.contains(transport));
    EXPECT_TRUE(outgoing.contains(QStringLiteral("_НалоговаяСуммаТара_")));
}

TEST(ReportVariables, ReportParamsTreeOfIncomingInvoices)
{
    // The 35 lines are the fixed heading with its seven entries (0 to 7), the document heading
    // (8), 14 variables (9 to 22), the goods heading (23), the function heading (24) and ten
    // functions (25 to 34). Entries start with a space and headings do not. The goods heading is
    // written even when nothing follows it.
    const QStringList list = rvtReportParams({QStringLiteral("SCHETIN")});
    // Cleared first; the doubled contract variable once; no goods rows for this table.
    ASSERT_EQ(list.size(), 8 + 1 + 14 + 1 + 1 + 10);
    // Besides the window's texts, what a report states of itself: its period and own firms.
    EXPECT_EQ(list.mid(0, 9),
              QStringList({QStringLiteral("Параметри звітів"), QStringLiteral(" НАЗВАНИЕ ОТЧЕТА"),
                           QStringLiteral(" ИМЯ ОТЧЕТА"), QStringLiteral(" ТИП ОТЧЕТА"),
                           QStringLiteral(" ПОЛЬЗОВАТЕЛИ В ОТЧЕТЕ"), QStringLiteral(" ПОЛЬЗОВАТЕЛЬ ОТЧЕТА"),
                           QStringLiteral(" ОтчетПериод"), QStringLiteral(" ОтчетНашиФирмы"),
                           QStringLiteral("ПД: Поля документів")}));
    EXPECT_EQ(list[9], QStringLiteral(" _СчетВхДатаСчета_"));
    EXPECT_EQ(list.count(QStringLiteral(" _СчетВхДоговор_")), 1);
    EXPECT_EQ(list[22], QStringLiteral(" _СчетВхТоварыСписок_"));
    EXPECT_EQ(list[23], QStringLiteral("ПД: Поля товарів"));
    EXPECT_EQ(list[24], QStringLiteral("ПД: Функції"));
    EXPECT_EQ(list[25], QStringLiteral(" ДатаСловамиРус(*)"));
    EXPECT_EQ(list.last(), QStringLiteral(" ФормулаАрифм(*)"));
}

TEST(ReportVariables, ReportParamsTreeOfEveryTable)
{
    const QStringList list = rvtReportParams({});
    // The doubled contract row and the goods rows F1F..F20F, already listed by the roll
    // report's rows, are not repeated.
    EXPECT_EQ(list.size(), 8 + 1 + 605 + 1 + 42 + 1 + 10);
    // A set of the same size proves that no line occurs twice, whichever section it came from. The
    // 605 document variables are the 606 rows less the second contract row, and the 42 goods lines
    // are the 62 less F1F to F20F.
    EXPECT_EQ(QSet<QString>(list.cbegin(), list.cend()).size(), list.size());
    const int goodsAt = list.indexOf(QStringLiteral("ПД: Поля товарів"));
    ASSERT_GT(goodsAt, 0);
    EXPECT_EQ(list[goodsAt + 1], QStringLiteral(" _ТоварПолноеНазвание_"));
    EXPECT_EQ(list[goodsAt + 42], QStringLiteral(" _ТоварНалоговаяКоррПричина_"));
    // With the functions heading 43 lines after the goods heading, exactly 42 goods lines lie
    // between them.
    EXPECT_EQ(list[goodsAt + 43], QStringLiteral("ПД: Функції"));
}

namespace {

// The rows of FIELDS: 606 report variables, 62 goods-row variables and 10 functions, less the
// 21 computed report fields (F1F…F20F, FORMULA) the goods rows hold too.
constexpr int kFieldsRows = 606 + 62 + 10 - 21;

class FieldsTableTest : public testsupport::SessionTest {
protected:
    // The condition is pasted behind the table name, so it must bring its own WHERE; without an
    // argument the whole table is counted.
    int count(const QString& where = QString())
    {
        return td1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM FIELDS ") + where, {}, {}, QStringLiteral("N"),
                                QMetaType::Int)
            .toInt();
    }
    void exec(const QString& sql) { td1->ExecSqlParams(sql, {}, {}, true); }
    // Every row of FIELDS in key order must be the three tables in their order.
    void expectFieldsHoldTheTables()
    {
        // A variable both dictionaries hold (the computed F1F…F20F) is written once, at its
        // first place; every row says in words what it stands for.
        QStringList expected;
        // Holds the column and variable pairs already expected. Skipped as repeats are the second
        // contract row and the goods rows F1F to F20F, 21 in all, which leaves 657 of the 678
        // rows.
        QSet<QString> seen;
        const auto add = [&](const char* c, const char* v, const QString& d, const char* n) {
            // The line break keeps the two parts apart, so that different pairs cannot join into
            // the same key. Returning here keeps the first row's description and notes, those of
            // the report variables.
            if (seen.contains(rvtText(c) + QLatin1Char('\n') + rvtText(v))) return;
            seen.insert(rvtText(c) + QLatin1Char('\n') + rvtText(v));
            // Many rows have an empty caption, D_P1 for one, so VariableDescription has to find
            // words elsewhere; an empty description would fail here.
            EXPECT_FALSE(d.trimmed().isEmpty()) << c << " " << v;
            expected << QStringList{rvtText(c), rvtText(v), d, rvtText(n), QStringLiteral("system")}.join(
                QLatin1Char('|'));
        };
        for (const auto& r : reportVariableRows()) add(r.column, r.variable, VariableDescription(r), r.notes);
        for (const auto& r : goodsRowVariables())
            add(r.column, r.variable, VariableDescription(r.column, r.caption), r.notes);
        for (const auto& r : templateFunctions()) add(r.column, r.variable, rvtText(r.caption), r.notes);

        auto q = td1->NewQuery();
        // Sorting by key gives the order of writing only while keys rise from row to row, so the
        // rewrite must number its rows in the order it inserts them.
        q->setSql(QStringLiteral("SELECT FLD_OBJ_FLD, FLD_ALIAS, FLD_DES, FLD_NOTES, FLD_USERNAME FROM FIELDS "
                                 "ORDER BY FLD_KEY_ID"));
        q->open();
        QStringList actual;
        for (; !q->eof(); q->next()) {
            QStringList cells;
            for (int i = 0; i < 5; ++i) cells << q->field(i).asString();
            actual << cells.join(QLatin1Char('|'));
        }
        // Both sizes are asserted before the loop indexes the two lists together. A failed
        // assertion leaves this helper only; the calling test goes on with its next line.
        ASSERT_EQ(actual.size(), kFieldsRows);
        ASSERT_EQ(expected.size(), kFieldsRows);
        for (int i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "row " << i + 1;
    }
};

} // namespace

// Every column is a column of its table, except those the report queries compute:
// the names of TYPES rows a document points to, the names of a stand's hatch,
// template and layout, and the roll report's columns.
TEST_F(FieldsTableTest, ColumnsExistInTheirTablesButComputedOnes)
{
    auto q = td1->NewQuery();
    // Firebird pads the names in its system tables with blanks, so without TRIM no comparison with
    // the constant tables would match.
    q->setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS T, TRIM(RDB$FIELD_NAME) AS C FROM RDB$RELATION_FIELDS"));
    q->open();
    q->fetchAll();
    QSet<QString> columns, tables;
    for (q->first(); !q->eof(); q->next()) {
        columns.insert(q->field(0).asString() + QLatin1Char('.') + q->field(1).asString());
        tables.insert(q->field(0).asString());
    }
    // Exempts a column from the schema check, not its table: the table name must exist for every
    // row, REPORT included. The three stand names are exempt only under STAND, so the same name
    // under another table is still looked up.
    const auto computed = [](const QString& table, const QString& column) {
        static const QStringList standNames{QStringLiteral("HCH_SNAME"), QStringLiteral("ST_SNAME"),
                                            QStringLiteral("SL_SNAME")};
        return column.endsWith(QLatin1String("TP_SNAME")) || table == QLatin1String("REPORT") ||
               (table == QLatin1String("STAND") && standNames.contains(column));
    };
    // Gathers every missing column before the final check, so one run names them all.
    QStringList missing;
    for (const auto& row : reportVariableRows()) {
        const QString table = rvtText(row.table), column = rvtText(row.column);
        EXPECT_TRUE(tables.contains(table)) << row.table;
        if (!computed(table, column) && !columns.contains(table + QLatin1Char('.') + column))
            missing << table + QLatin1Char('.') + column;
    }
    for (const auto& row : goodsRowVariables()) {
        const QString column = rvtText(row.column);
        // F1F to F20F are left out by the TT_ prefix, as they are not columns of DOC_TOVAR.
        // Joining table and column keeps a like-named column of another table from counting as a
        // match.
        if (column.startsWith(QLatin1String("TT_")) && !columns.contains(QStringLiteral("DOC_TOVAR.") + column))
            missing << QStringLiteral("DOC_TOVAR.") + column;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
}

TEST_F(FieldsTableTest, RewriteReplacesEveryRowOnceAndAgain)
{
    // A foreign row that stands in none of the constant tables; it must be gone afterwards, which
    // shows that the rewrite empties FIELDS rather than adding to it.
    exec(QStringLiteral("INSERT INTO FIELDS (FLD_OBJ_FLD, FLD_ALIAS, FLD_USERNAME) VALUES ('OLD', 'Стара', 'admin')"));
    td1->RewriteFieldsTable(SettingsList());
    EXPECT_TRUE(messages->texts().isEmpty());
    // The rewrite must finish its own write transaction; one left open would leave the rows
    // uncommitted and carry over into the session's next write.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    expectFieldsHoldTheTables();
    EXPECT_EQ(count(QStringLiteral("WHERE FLD_OBJ_FLD='OLD'")), 0);
    EXPECT_EQ(count(QStringLiteral("WHERE FLD_CRT_DDATE IS NULL")), 0);

    // Running again gives the same rows, not twice as many.
    td1->RewriteFieldsTable(SettingsList());
    EXPECT_TRUE(messages->texts().isEmpty());
    expectFieldsHoldTheTables();
}

TEST_F(FieldsTableTest, FailedRewriteLeavesTheTableAndTellsTheUser)
{
    td1->RewriteFieldsTable(SettingsList());
    // This row exists only in the database, so it tells a rollback from a second successful fill:
    // a rewrite that had kept its delete would have lost it.
    exec(QStringLiteral("INSERT INTO FIELDS (FLD_OBJ_FLD, FLD_ALIAS, FLD_USERNAME) VALUES ('OWN', 'Своя', 'admin')"));
    // The last function row is refused, after every other row was written.
    exec(QStringLiteral("ALTER TABLE FIELDS ADD CONSTRAINT CHK_FIELDS_TEST CHECK (FLD_OBJ_FLD <> '_CustomFormula')"));
    messages->clear();

    td1->RewriteFieldsTable(SettingsList());

    ASSERT_EQ(messages->messages().size(), 1);
    const auto& m = messages->messages().first();
    EXPECT_EQ(m.text, QStringLiteral("Виникла помилка при спробі перезаписати таблицю полів"));
    EXPECT_EQ(m.kind, MsgKind::Error);
    EXPECT_EQ(m.buttons, mbOK);
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    // The 657 rows of the first rewrite plus the added one. Since the refusal comes at the last
    // row, the delete and all the earlier inserts have to be undone together to reach 658.
    EXPECT_EQ(count(), kFieldsRows + 1);
    EXPECT_EQ(count(QStringLiteral("WHERE FLD_OBJ_FLD='OWN'")), 1);

    // The session writes on afterwards.
    exec(QStringLiteral("ALTER TABLE FIELDS DROP CONSTRAINT CHK_FIELDS_TEST"));
    messages->clear();
    td1->RewriteFieldsTable(SettingsList());
    EXPECT_TRUE(messages->texts().isEmpty());
    // The added row must be gone now as well, because the comparison demands exactly the rows of
    // the constant tables.
    expectFieldsHoldTheTables();
}

// The words a report heads a column with, from the dictionaries: the field captions, the
// variables' captions (a goods line's without the tail all of them share), then the table's
// caption and the column's role in it or its ending; a name no dictionary knows stays.
TEST(ReportVariables, ColumnTitlesComeFromTheDictionaries)
{
    // A caption of the column's own wins, as for S_VAT_RATE; otherwise the title is put together,
    // so R_NUMBER becomes "Видаткові: номер". The same ending can differ by table: Z_NUMBER is a
    // quantity, not a number. SIN_DOGOVOR takes the caption of its first row, so swapping the two
    // contract rows would change the heading.
    const struct {
        const char* column;
        const char* title;
    } cases[] = {
        {"ET_KEY_ID", "-"},
        {"TT_SNAME", "Коротка назва товару"},
        {"TT_INPRICE", "Собівартість товару, ціна товару, що приходить на склад"},
        {"TT_TOTAL_NET", "Вартість товару без ПДВ та ПзР"},
        {"S_VAT_RATE", "Ставка ПДВ"},
        {"R_NUMBER", "Видаткові: номер"},
        {"S_DDATE", "Рахунки: дата"},
        {"PK_NUMBER", "Проекти: номер"},
        {"NIN_TOTAL", "Вхідні податкові: сума"},
        {"F_SNAME", "Фірми: коротка назва"},
        {"Z_NUMBER", "Замовлення: кількість"},
        {"Z_TOTAL", "Замовлення: сума"},
        {"SIN_DOGOVOR", "Замовлення у рахунку"},
        {"D_TYPETP_SNAME", "D_TYPETP_SNAME"},
        {"NETVAT_TOTAL", "NETVAT_TOTAL"},
        {"F1F", "F1F"},
    };
    for (const auto& c : cases) EXPECT_EQ(ColumnTitle(QString::fromLatin1(c.column)), rvtText(c.title)) << c.column;
}
