// The roll field dictionary: the captions the field lists offer, and its expressions,
// which the database must take as columns of their tables.
#include "core/session/TD1.h"
#include "framework/dm2/RollFields.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using testsupport::SessionTest;

TEST(RollFields, AnEmptyListTakesTheSeventeenCaptionsInDictionaryOrderAndNoneTwice)
{
    QStringList list;
    TD2::AddGoodsVariableCaptions(list);
    EXPECT_EQ(list, (QStringList{"excelFormulaRowNumber", "Товар: Сума", "Товар: Сума нетто", "Товар: ПДВ",
                                 "Товар: ПзР", "Товар: Сума нетто + ПДВ", "Товар: Сума нетто + ПзР", "Фірма: Назва",
                                 "Фірма: Код ЄДРПОУ", "Фірма: Індив. податк. номер",
                                 "Фірма: Номер свід. платника ПДВ", "Документ: Номер", "Документ: Дата",
                                 "Документ: Дата оплати", "Документ: Основа", "Документ: Номер+дата",
                                 "Документ: Документи відгрузки"}));
    QStringList held{QStringLiteral("Документ: Дата"), QStringLiteral("інше")};
    TD2::AddGoodsVariableCaptions(held);
    EXPECT_EQ(held.mid(0, 3), (QStringList{"Документ: Дата", "інше", "excelFormulaRowNumber"}));
    EXPECT_EQ(held.count(QStringLiteral("Документ: Дата")), 1);
}

class RollFieldsDb : public SessionTest {};

// Every expression of a document table or of the counterparty reads in a statement over
// its table (the payment dates and shipping lists come from joins and procedures of the
// report and are read there).
TEST_F(RollFieldsDb, TheExpressionsOfEachTableAreColumnsOfIt)
{
    QMap<QString, QStringList> byTable;
    for (const framework::RollField& f : framework::RollFieldDictionary()) {
        if (f.table.isEmpty() || f.table == QLatin1String("DOC_TOVAR") || f.expression == QLatin1String("OP_DDATE") ||
            f.expression == QLatin1String("V_DDATE") || f.expression == QLatin1String("SLAVE_LIST"))
            continue;
        byTable[f.table] << f.expression + QStringLiteral(" AS ") + f.name;
    }
    byTable[QStringLiteral("DOC_TOVAR")] = QStringList();
    for (const framework::RollField& f : framework::RollFieldDictionary())
        if (f.table == QLatin1String("DOC_TOVAR")) byTable[f.table] << QStringLiteral("SUM(") + f.expression + u')';
    EXPECT_EQ(byTable.keys(), (QStringList{"ACT", "DOC_TOVAR", "DOG", "FIRM", "NALOG", "NALOGIN", "PRIHODIN", "RASHOD",
                                           "SCHET", "SCHETIN", "VOZVRATC", "VOZVRATP"}));
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT ") + it.value().join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + it.key());
        EXPECT_NO_THROW(q->open()) << q->sql().toStdString();
    }
}
