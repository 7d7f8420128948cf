#pragma once
// The roll field dictionary: what a column of a roll report may show. Each entry names
// the table it is read from (empty: any; DOC_TOVAR: a sum over the document's goods
// lines; FIRM: the counterparty), the caption the user picks, a name and the SQL
// expression. The document entries come six per document table.
#include <QList>
#include <QString>

namespace framework {

struct RollField {
    QString table;
    QString caption;
    QString name;
    QString expression;
};

// Every entry, in dictionary order (71 of them).
const QList<RollField>& RollFieldDictionary();

} // namespace framework
