#pragma once
// What copying a period's set-up works with: the map of old to new keys of every row
// copied, and the description of one table's step.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace core {

// Old key → new key of every copied row, by table, in the order the rows were copied.
class PeriodKeyMap {
public:
    void add(const QString& table, int oldKey, int newKey);
    std::optional<int> newKey(const QString& table, int oldKey) const;
    // The (old, new) pairs of the table in copy order: a copy, so steps may add rows
    // while they walk it.
    QList<QPair<int, int>> rows(const QString& table) const;
    int count(const QString& table) const;

private:
    QHash<QString, QHash<int, int>> m_keys;
    QHash<QString, QList<QPair<int, int>>> m_order;
};

// One table of the copy. The rows whose filter columns hold the filter values are copied
// with the set values in those columns and a new key of the generator. A link column
// takes the copy of the row it named (null when that row was not copied). A late link
// names a table copied after this one: it keeps its old key until the whole copy has run,
// then takes the copy's key the same way.
struct TableCopyStep {
    QString table;
    QString generator;
    QString keyColumn;
    QStringList filterColumns;
    QVariantList filterValues;
    QVariantList setValues;
    QStringList linkColumns;
    QStringList linkTables;
    QStringList lateLinkColumns;
    QStringList lateLinkTables;
};

} // namespace core
