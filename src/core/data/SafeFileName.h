#pragma once
// A text made fit for a file name on any system the program's files travel to.
#include <QString>

namespace core {

// Path separators become "-", characters that file systems refuse and blanks "_",
// angle brackets round ones, the Ukrainian letters other code pages lack their
// nearest Russian ones; every "." is removed.
QString MakeSafeFileName(const QString& text);

} // namespace core
