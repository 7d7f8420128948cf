#pragma once
// One data source the import and export windows offer (a table, a query, a file), of
// which the field forms show the display name and store the position in the list.
#include <QList>
#include <QString>
#include <QVariant>

namespace core {

struct TDataSetSource {
    QString name;
    QVariant value1;
    QVariant value2;
    QVariantList values;
    QString text;
    QString displayName;
};
using TDataSetArray = QList<TDataSetSource>;

} // namespace core
