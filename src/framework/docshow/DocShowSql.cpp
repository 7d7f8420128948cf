/*
 * Builds the SQL text and parameters for lists over ALLDOCS. Each statement function collects
 * conditions in a list, joins them with AND and appends a fixed sort order. Table names travel as
 * parameters in names and values, which must grow together, while key lists are written into the
 * text after an integer check. The two condition functions work separately: they produce text that
 * a caller puts into extraCondition before a statement is built.
 */
#include "framework/docshow/DocShowSql.h"

#include "core/data/TableDict.h"
#include "core/session/SqlText.h"

namespace docshow {

namespace {

// Key lists become part of the SQL text, so each one has to pass through here first.
QString keys(const QString& list) { return core::RequireIntegerList(list); }

// The conditions joined by " AND " after the head; none: the head without its WHERE.
QString joinConditions(const QString& head, const QStringList& conditions)
{
    if (conditions.isEmpty()) return head;
    return head + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

} // namespace

// For example, live documents with masterTable PROEKT, masterKeys "5,7" and no slaveTable give
// three conditions: the deleted flag, TS_MASTER_TABLE as a parameter and TS_MASTER_ID IN (5,7),
// with one entry each in names and values.
Statement ShowDocumentsStatement(const TD1::LinkedDocsFilter& filter, const QString& slaveTable)
{
    Statement s;
    QStringList where;
    switch (filter.deleted) {
    // An empty flag counts as live, as the recycle bin counts it.
    case TD1::DeletedDocs::Live: where << QStringLiteral("(COALESCE(AD.QIS_DELETED, 0)=0)"); break;
    case TD1::DeletedDocs::InBin: where << QStringLiteral("(COALESCE(AD.QIS_DELETED, 0)<>0)"); break;
    case TD1::DeletedDocs::Any: break;
    }
    if (!filter.masterTable.isEmpty()) {
        where << QStringLiteral("(TS.TS_MASTER_TABLE=:TS_MASTER_TABLE)");
        s.names << QStringLiteral("TS_MASTER_TABLE");
        s.values << filter.masterTable;
    }
    // A blank key list means no restriction; it must be skipped, since an empty IN () is not valid
    // SQL.
    if (!filter.masterKeys.trimmed().isEmpty())
        where << QStringLiteral("(TS.TS_MASTER_ID IN (") + keys(filter.masterKeys) + QStringLiteral("))");
    if (!filter.myFirmKeys.trimmed().isEmpty())
        where << QStringLiteral("(AD.M_KEY_ID IN (") + keys(filter.myFirmKeys) + QStringLiteral("))");
    if (!filter.templateKeys.trimmed().isEmpty())
        where << QStringLiteral("(AD.SH_KEY_ID IN (") + keys(filter.templateKeys) + QStringLiteral("))");
    if (!filter.firmKeys.trimmed().isEmpty())
        where << QStringLiteral("(AD.F_KEY_ID IN (") + keys(filter.firmKeys) + QStringLiteral("))");
    if (!slaveTable.isEmpty()) {
        where << QStringLiteral("(AD.FTABLENAME=:FTABLENAME)");
        s.names << QStringLiteral("FTABLENAME");
        s.values << slaveTable;
    }
    // The parentheses keep an OR inside the caller's condition from escaping the surrounding ANDs.
    if (!filter.extraCondition.trimmed().isEmpty()) where << QStringLiteral("(") + filter.extraCondition + u')';
    // The left join keeps documents without a link row, unless a TS condition above drops them. A
    // document with several matching links appears once for each.
    s.sql = joinConditions(
                QStringLiteral("SELECT TS.*, AD.*, (SELECT COUNT(SLAVE_ID) FROM GET_SLAVE(AD.FTABLENAME, AD.QKEY_ID, '')) "
                               "AS SLAVE_ID FROM ALLDOCS AD LEFT JOIN TBL_SLAVE TS ON ((TS.TS_SLAVE_TABLE=AD.FTABLENAME) "
                               "AND (TS.TS_SLAVE_ID=AD.QKEY_ID))"),
                where) +
            QStringLiteral(" ORDER BY AD.FTABLENAME, AD.QDATE, AD.QNUMBER");
    return s;
}

Statement DeletedDocumentsStatement(const QString& myFirmKeys, bool allPeriod, const QString& periodKeys,
                                    const QString& firmKeys, const QString& table, const QString& extraCondition)
{
    Statement s;
    QStringList where{QStringLiteral("(COALESCE(AD.QIS_DELETED, 0)<>0)")};
    // With allPeriod set the own-firm keys are ignored, and are not checked either.
    if (!myFirmKeys.trimmed().isEmpty() && !allPeriod)
        where << QStringLiteral("(AD.M_KEY_ID IN (") + keys(myFirmKeys) + QStringLiteral("))");
    if (!periodKeys.trimmed().isEmpty())
        where << QStringLiteral("(AD.PD_KEY_ID IN (") + keys(periodKeys) + QStringLiteral("))");
    if (!firmKeys.trimmed().isEmpty())
        where << QStringLiteral("(AD.F_KEY_ID IN (") + keys(firmKeys) + QStringLiteral("))");
    if (!table.isEmpty()) {
        where << QStringLiteral("(AD.FTABLENAME=:FTABLENAME)");
        s.names << QStringLiteral("FTABLENAME");
        s.values << table;
    }
    if (!extraCondition.trimmed().isEmpty()) where << QStringLiteral("(") + extraCondition + u')';
    s.sql = joinConditions(QStringLiteral("SELECT AD.* FROM ALLDOCS AD"), where) +
            QStringLiteral(" ORDER BY AD.FTABLENAME, AD.QDATE, AD.QNUMBER");
    return s;
}

QString ReadableDocumentsCondition(const std::function<bool(const QString& table)>& mayRead)
{
    const QStringList tables =
        core::TableNamesOfKind(core::TableKind::Document, QStringLiteral(",")).split(u',', Qt::SkipEmptyParts);
    QStringList readable;
    for (const QString& table : tables)
        if (mayRead(table)) readable << u'\'' + table + u'\'';
    if (readable.size() == tables.size()) return {};
    // An empty text would mean no restriction, so a user who may read nothing gets a condition
    // that no row meets.
    if (readable.isEmpty()) return QStringLiteral("1=0");
    // With DOV and STAND readable this gives AD.FTABLENAME IN ('DOV','STAND'); the statement must
    // use the alias AD.
    return QStringLiteral("AD.FTABLENAME IN (") + readable.join(u',') + u')';
}

QString WithReadableDocuments(const QString& condition, const std::function<bool(const QString& table)>& mayRead)
{
    const QString readable = ReadableDocumentsCondition(mayRead);
    if (readable.isEmpty()) return condition;
    if (condition.trimmed().isEmpty()) return readable;
    // Both sides are bracketed: A OR B joined with C must become (A OR B) AND (C), or rows meeting
    // A alone would bypass the read condition.
    return u'(' + condition + QStringLiteral(") AND (") + readable + u')';
}

} // namespace docshow
