/*
 * Holds one process-wide icon list, created empty on first use; setting replaces its contents, so
 * references handed out earlier see the new icons.
 */
#include "core/startup/SharedImages.h"

namespace core {
namespace {
QList<QIcon>& sharedImageList()
{
    static QList<QIcon> icons;
    return icons;
}
} // namespace

void setSharedImages(const QList<QIcon>& icons) { sharedImageList() = icons; }
QIcon sharedImage(int index) { return sharedImageList().value(index); }
const QList<QIcon>& sharedImages() { return sharedImageList(); }
} // namespace core
