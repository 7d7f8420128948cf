/*
 * Holds one replaceable, process-wide caption lookup and caches none of its answers.
 */
#include "platform/db/ColumnCaption.h"

namespace db {

namespace {
ColumnCaptionSource& source()
{
    static ColumnCaptionSource current;
    return current;
}
} // namespace

void SetColumnCaptionSource(ColumnCaptionSource captions) { source() = std::move(captions); }

QString ColumnCaption(const QString& column)
{
    // Calling an empty std::function would throw, so it is tested first.
    if (column.isEmpty() || !source()) return column;
    const QString caption = source()(column);
    return caption.isEmpty() ? column : caption;
}

} // namespace db
