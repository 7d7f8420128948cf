#pragma once
// Key lists made from the rows of a document's datasets, as the statements take them in
// "IN (...)". A row may lack its key (an attached invoice that went to the recycle bin
// comes back from its join without one): such a row has no place in the list, which would
// otherwise read "IN (,5)".
#include <QString>

namespace data { class MemDataSet; }

namespace purchase {

// The whole-number values of keyColumn over every row, in row order, each once,
// comma-separated; rows whose key is null, empty, 0 or no number are left out. emptyText
// when no row has a key. The dataset's current row and state are left as they were.
QString RowKeyList(const data::MemDataSet& dataSet, const QString& keyColumn, const QString& emptyText = QString());

// The same over a comma-separated text: empty items, blanks, 0 and repeats are left out.
QString CleanKeyList(const QString& keys, const QString& emptyText = QString());

} // namespace purchase
