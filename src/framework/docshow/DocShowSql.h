#pragma once
// The list statements of the linked-documents viewer and of the recycle bin over the view
// ALLDOCS: every filter of the caller written as a condition, keys as checked lists of
// integers, table names as parameters.
#include "core/session/TD1.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace docshow {

struct Statement {
    QString sql;
    QStringList names;
    QVariantList values;
};

// The viewer's documents: the filter, narrowed to slaveTable when it is not empty. Each
// row carries its link row (TBL_SLAVE, when it is a slave) and SLAVE_ID, the number of
// documents under it. Key lists that are not lists of integers raise ProgramError.
Statement ShowDocumentsStatement(const TD1::LinkedDocsFilter& filter, const QString& slaveTable);

// The documents in the recycle bin, of the own firms (unless allPeriod) and the periods,
// counterparties and table given; extraCondition is program-made SQL.
Statement DeletedDocumentsStatement(const QString& myFirmKeys, bool allPeriod, const QString& periodKeys,
                                    const QString& firmKeys, const QString& table, const QString& extraCondition);

// Only the documents of the tables the user may open (mayRead of a table name): a
// condition over ALLDOCS AD, empty when he may open them all.
QString ReadableDocumentsCondition(const std::function<bool(const QString& table)>& mayRead);
// The caller's condition and the readable one together; either may be empty.
QString WithReadableDocuments(const QString& condition, const std::function<bool(const QString& table)>& mayRead);

} // namespace docshow
