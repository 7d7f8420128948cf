/*
 * Turns a dataset column or a comma-separated text into a comma-separated list of distinct whole
 * numbers. Both entry points pass each item through addKey, so they filter alike, and the caller's
 * emptyText is returned when nothing is left.
 */
#include "documents/purchase/common/KeyLists.h"

#include "platform/data/MemDataSet.h"

#include <QStringList>

namespace purchase {

namespace {
void addKey(QStringList& keys, const QString& text)
{
    bool ok = false;
    const qlonglong key = text.trimmed().toLongLong(&ok);
    if (!ok || key == 0) return;
    // Repeats are compared after the conversion back to text, so "007" and " 7" both become "7".
    const QString item = QString::number(key);
    if (!keys.contains(item)) keys << item;
}
} // namespace

QString RowKeyList(const data::MemDataSet& dataSet, const QString& keyColumn, const QString& emptyText)
{
    QStringList keys;
    const int field = dataSet.isActive() ? dataSet.fieldIndex(keyColumn) : -1;
    if (field >= 0)
        for (int row = 0; row < dataSet.recordCount(); ++row) {
            const QVariant v = dataSet.value(row, field);
            if (!v.isNull()) addKey(keys, v.toString());
        }
    return keys.isEmpty() ? emptyText : keys.join(QLatin1Char(','));
}

QString CleanKeyList(const QString& keys, const QString& emptyText)
{
    QStringList out;
    for (const QString& part : keys.split(QLatin1Char(','))) addKey(out, part);
    return out.isEmpty() ? emptyText : out.join(QLatin1Char(','));
}

} // namespace purchase
