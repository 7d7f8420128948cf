#pragma once
// How the user's messages name a column: by the caption the user sees for it (the label of
// its edit, the title of its grid column) when the program knows one, else by its name.
#include <QString>
#include <functional>

namespace db {

// Empty text: the source knows no caption for the column.
using ColumnCaptionSource = std::function<QString(const QString& column)>;
// The program sets the source once its windows exist; an empty function: names only.
void SetColumnCaptionSource(ColumnCaptionSource source);
// The caption of the column; the column's name when there is none.
QString ColumnCaption(const QString& column);

} // namespace db
