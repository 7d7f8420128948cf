#pragma once
// The program's icon list (filled by the shared data module), for forms of the core
// that show the same icons by index.
#include <QIcon>
#include <QList>

namespace core {
void setSharedImages(const QList<QIcon>& icons);
QIcon sharedImage(int index);  // a null icon for an index outside the list
const QList<QIcon>& sharedImages();
} // namespace core
