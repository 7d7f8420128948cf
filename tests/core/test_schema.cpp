// The database created from sql/ved.sql against the table dictionary.
#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Checks the schema of the test database against the names the program uses, then runs a few
// statements that depend on it. names() reads a one-column query into a set, so the first test can
// look up each dictionary name without one query per name. The other tests go through td1, whose
// statements reach the triggers and generators, and judge the outcome by the stored values or by
// the recorded messages.
class SchemaTest : public testsupport::SessionTest {
protected:
    QSet<QString> names(const QString& sql)
    {
        auto q = td1->NewQuery();
        td1->OpenQuerySql(*q, sql, true, {}, {}, 0, QString(), {}, {});
        QSet<QString> out;
        // Firebird keeps its system names in fixed-length CHAR columns padded with blanks, so an
        // untrimmed "BANKS" would not match the dictionary's name.
        for (; !q->eof(); q->next()) out.insert(q->field(0).asString().trimmed());
        return out;
    }
};

TEST_F(SchemaTest, EveryDictionaryTableAndRoleColumnExists)
{
    const QSet<QString> tables = names(QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL"));
    const QSet<QString> views = names(QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NOT NULL"));
    int checked = 0;
    for (const core::TableDictRow& row : core::tableDictRows()) {
        const QString name = QString::fromLatin1(row.name);
        // A view is checked just for being there; the continue also keeps it out of the count
        // below.
        if (row.isView) {
            EXPECT_TRUE(views.contains(name)) << "view " << row.name;
            continue;
        }
        // Stops the test, since a missing table would otherwise add one failure for each of its
        // columns.
        ASSERT_TRUE(tables.contains(name)) << "table " << row.name;
        const QSet<QString> columns = names(
            QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1'").arg(name));
        // An empty column name means the table has no column for that role, so it is passed over.
        for (int cell = core::tcDeleted; cell < core::tcCount; ++cell) {
            const QString column = core::TableColumn(name, cell);
            if (!column.isEmpty()) {
                EXPECT_TRUE(columns.contains(column)) << row.name << "." << column.toStdString();
            }
        }
        ++checked;
    }
    // Counts tables without views. A table added to the dictionary needs a new number here, and an
    // empty dictionary cannot pass unnoticed.
    EXPECT_EQ(checked, 92);
    for (const char* extra : {"DB_VER", "INI_TBL", "USER_LOG", "DOC_NUM", "TBL_SLAVE", "HISTORY"})
        EXPECT_TRUE(tables.contains(QLatin1String(extra))) << extra;
    EXPECT_TRUE(views.contains(QStringLiteral("ALLDOCS")));
}

TEST_F(SchemaTest, VersionRowAndKeyTriggers)
{
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM DB_VER WHERE DB_VERSION = '015'"), {}, {},
                               QStringLiteral("N"), QMetaType::Int),
              QVariant(1));
    // A row inserted without a key gets one from its generator; a negative key stays.
    td1->InsertRecord(QStringLiteral("BANKS"), {QStringLiteral("B_NAME")}, {QStringLiteral("Без ключа")}, true);
    td1->InsertRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_NAME")},
                      {-5, QStringLiteral("Свій")}, true);
    // toInt() gives 0 for a null value, so a row left without a key fails as well.
    EXPECT_GT(td1->SelectValue(QStringLiteral("SELECT B_KEY_ID FROM BANKS WHERE B_NAME = 'Без ключа'"), {}, {},
                               QStringLiteral("B_KEY_ID"), QMetaType::Int).toInt(), 0);
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT B_KEY_ID FROM BANKS WHERE B_NAME = 'Свій'"), {}, {},
                               QStringLiteral("B_KEY_ID"), QMetaType::Int).toInt(), -5);
    // The database keeps the change time.
    const QVariant changed = td1->SelectValue(QStringLiteral("SELECT B_CHNG_DDATE FROM BANKS WHERE B_KEY_ID = -5"), {},
                                              {}, QStringLiteral("B_CHNG_DDATE"), QMetaType::QDateTime);
    EXPECT_TRUE(changed.toDateTime().isValid());
}

TEST_F(SchemaTest, StockAndTotalsStatementsRun)
{
    td1->RecalcStock(1, 1);
    td1->TouchContractTotals();
    td1->TouchInvoiceTotals();
    td1->SetTriggerActive(QStringLiteral("DOC_TOVAR_SKLAD_AI"), 0, true);
    td1->SetTriggerActive(QStringLiteral("DOC_TOVAR_SKLAD_AI"), 1, true);
    // The calls above return nothing that is checked, so an empty message list is the evidence
    // that they ran.
    EXPECT_TRUE(messages->messages().isEmpty()) << messages->texts().join(QStringLiteral("\n")).toStdString();
}

} // namespace
